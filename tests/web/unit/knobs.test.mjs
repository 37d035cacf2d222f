import { test } from 'node:test';
import assert from 'node:assert/strict';
import { DETENT_DEG, detents, knobsIn } from '../../../page/knobs.js';

const click = (x, y, w, h, cursor) => ({ kind: 'click', box: { x, y, w, h }, cursor });

test('knobsIn finds the halves side by side, not switches or lone areas', () => {
  const gauges = [
    // A knob: down half, then up half to its right (as the altimeter's).
    { records: [{ kind: 'parent', box: { x: 0, y: 0, w: 200, h: 200 } }, click(507, 188.9, 16.96, 32.5, 2), click(523.32, 188.9, 16.96, 32.5, 1)] },
    // The attitude indicator's pitch knob: its halves overlap by 1.4 px.
    { records: [click(331.36, 204.3, 17.05, 34.09, 2), click(347.05, 204.3, 17.05, 34.09, 1)] },
    // A toggle: up over down, not side by side.
    { records: [click(964, 310, 16, 47, 1), click(964, 357, 16, 47, 2)] },
    // Halves apart, or of other heights.
    { records: [click(0, 0, 10, 10, 2), click(30, 0, 10, 10, 1), click(100, 0, 10, 10, 2), click(110, 0, 10, 12, 1)] },
    // Pointer areas (cursor 5) are buttons.
    { records: [click(0, 0, 10, 10, 5), click(10, 0, 10, 10, 5)] },
  ];
  const found = knobsIn(gauges);
  assert.equal(found.length, 2);
  assert.ok(Math.abs(found[0].box.w - (523.32 + 16.96 - 507)) < 1e-9);
  assert.ok(Math.abs(found[0].centre.y - (188.9 + 16.25)) < 1e-9);
  assert.equal(found[0].up.x, 523.32);
  assert.deepEqual(knobsIn([]), []);
});

test('detents counts whole detents either way round, across the half turn', () => {
  const cases = [
    [0, DETENT_DEG - 1, 0, 0],
    [0, DETENT_DEG, 1, DETENT_DEG],
    [0, 3.5 * DETENT_DEG, 3, 3 * DETENT_DEG],
    [0, -2.2 * DETENT_DEG, -2, -2 * DETENT_DEG],
    [170, -170, 0, 170],           // 20 deg clockwise across +-180
    [170, -140, 1, 170 + DETENT_DEG],  // 50 deg clockwise across +-180
    [-170, 160, -1, -170 - DETENT_DEG],
  ];
  for (const [from, to, clicks, angle] of cases) {
    const d = detents(from, to);
    assert.equal(d.clicks, clicks, `${from} to ${to}`);
    assert.equal(d.angle, angle, `${from} to ${to}`);
  }
});
