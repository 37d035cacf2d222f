import { test } from 'node:test';
import assert from 'node:assert/strict';
import { clampUnit, flyingKey, padControls, throttleTo } from '../../../page/flying.js';

const at = (over = {}) => ({ elevator: 0, aileron: 0, rudder: 0, trim: 0, throttle: 0.5, gearDown: true, ...over });

test('the stick, rudder and trim keys step one axis and send the axes', () => {
  const cases = [
    ['ArrowUp', 'elevator', -0.05], ['ArrowDown', 'elevator', 0.05], ['ArrowLeft', 'aileron', -0.05],
    ['ArrowRight', 'aileron', 0.05], [',', 'rudder', -0.05], ['.', 'rudder', 0.05], ['Home', 'trim', -0.02],
    ['End', 'trim', 0.02],
  ];
  for (const [key, axis, step] of cases) {
    const c = at({ [axis]: 0.3 });
    const r = flyingKey(key, c);
    assert.deepEqual(r, { controls: { ...c, [axis]: clampUnit(0.3 + step) }, sendControls: true, keyEvent: null }, key);
  }
});

test('held keys add up exactly and stop at full deflection', () => {
  let c = at();
  for (let i = 0; i < 6; i++) c = flyingKey('ArrowDown', c).controls;
  assert.equal(c.elevator, 0.3, 'no floating-point drift');
  for (let i = 0; i < 40; i++) c = flyingKey('ArrowDown', c).controls;
  assert.equal(c.elevator, 1);
  for (let i = 0; i < 200; i++) c = flyingKey('Home', c).controls;
  assert.equal(c.trim, -1);
});

test('5 and Clear centre the stick and rudder but leave the trim', () => {
  for (const key of ['5', 'Clear']) {
    const c = at({ elevator: 0.4, aileron: -0.2, rudder: 0.1, trim: 0.3 });
    const r = flyingKey(key, c);
    assert.deepEqual(r.controls, { ...c, elevator: 0, aileron: 0, rudder: 0 });
    assert.equal(r.sendControls, true);
    assert.equal(r.keyEvent, null);
  }
});

test('the throttle keys send the throttle set event within its travel', () => {
  const cases = [
    ['PageUp', 0.5, 0.55], ['PageDown', 0.5, 0.45], ['PageUp', 0.98, 1], ['PageDown', 0.02, 0], ['PageDown', 0, 0],
  ];
  for (const [key, from, to] of cases) {
    const r = flyingKey(key, at({ throttle: from }));
    assert.ok(Math.abs(r.controls.throttle - to) < 1e-9, `${key} from ${from}`);
    assert.equal(r.sendControls, false);
    assert.equal(r.keyEvent.name, 'throttle set');
    assert.equal(r.keyEvent.value, Math.round(r.controls.throttle * 16383));
  }
});

test('throttleTo gives whole event values from 0 to full travel', () => {
  assert.deepEqual(throttleTo(-3), { throttle: 0, value: 0 });
  assert.deepEqual(throttleTo(7), { throttle: 1, value: 16383 });
  assert.ok(Number.isInteger(throttleTo(1 / 3).value));
});

test('flaps and gear keys name their key events; the gear lever toggles', () => {
  assert.deepEqual(flyingKey('[', at()).keyEvent, { name: 'flaps up', value: 0 });
  assert.deepEqual(flyingKey(']', at()).keyEvent, { name: 'flaps down', value: 0 });
  let c = at({ gearDown: true });
  const names = [];
  for (const key of ['g', 'G', 'g']) {
    const r = flyingKey(key, c);
    c = r.controls;
    names.push(r.keyEvent.name);
  }
  assert.deepEqual(names, ['gear up', 'gear down', 'gear up']);
  assert.equal(c.gearDown, false);
});

test('other keys are not flying keys, and the controls given are never changed', () => {
  for (const key of ['a', 'Enter', ' ', 'toString', 'constructor', '6', 'ArrowUpx', ''])
    assert.equal(flyingKey(key, at()), null, JSON.stringify(key));
  const c = Object.freeze(at());
  for (const key of ['ArrowUp', '5', 'PageUp', 'g']) assert.doesNotThrow(() => flyingKey(key, c));
});

test('padControls: the left stick flies, with a dead zone, and rounds to hundredths', () => {
  const r = padControls([0.03, -0.456], at({ rudder: 0.2 }));
  assert.equal(r.controls.aileron, 0, 'inside the dead zone');
  assert.equal(r.controls.elevator, -0.46);
  assert.equal(r.controls.rudder, 0.2, 'a two-axis pad leaves the rudder');
  assert.equal(r.keyEvent, null);
  assert.equal(padControls([0.5], at()), null, 'less than a stick is no pad');
  assert.equal(padControls([], at()), null);
});

test('padControls: the right stick is the rudder and, past a fifth of travel, the throttle', () => {
  const cases = [
    // axes[3]: forward (negative) opens the throttle by up to 2% a read
    [[0, 0, -0.5, 0.1], 0.5, -0.5, null],
    [[0, 0, 0.333, -1], 0.5, 0.33, 0.52],
    [[0, 0, 0.04, 0.5], 0.5, 0, 0.49],
    [[0, 0, 0, -1], 0.995, 0, 1],
  ];
  for (const [axes, from, rudder, to] of cases) {
    const r = padControls(axes, at({ throttle: from, rudder: 0.7 }));
    assert.equal(r.controls.rudder, rudder, JSON.stringify(axes));
    if (to === null) {
      assert.equal(r.keyEvent, null, JSON.stringify(axes));
      assert.equal(r.controls.throttle, from);
    } else {
      assert.ok(Math.abs(r.controls.throttle - to) < 1e-9, JSON.stringify(axes));
      assert.deepEqual(r.keyEvent, { name: 'throttle set', value: Math.round(r.controls.throttle * 16383) });
    }
  }
});
