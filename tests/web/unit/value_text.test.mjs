import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  checklistText, coord, demoText, dynamicsText, failureTitle, inspectText, valueText,
} from '../../../page/value_text.js';

test('valueText: whole and large values without decimals, others to four digits', () => {
  const cases = [
    [0, '0'], [1, '1'], [-3, '-3'], [30720, '30720'], [1000, '1000'], [1234.5, '1235'], [-2500.7, '-2501'],
    [0.1, '0.1000'], [-0.5, '-0.5000'], [29.921, '29.92'], [999.99, '1000'], [1e-7, '1.000e-7'], [null, 'nan/inf'],
  ];
  for (const [v, want] of cases) assert.equal(valueText(v), want, String(v));
});

test('coord: whole numbers as they are, fractions to a tenth, anything else as text', () => {
  const cases = [[12, '12'], [-4, '-4'], [12.25, '12.3'], [0.04, '0.0'], ['n/a', 'n/a'], [undefined, 'undefined']];
  for (const [v, want] of cases) assert.equal(coord(v), want, String(v));
});

test('checklistText speaks only after a start that did not happen', () => {
  const cases = [
    [{}, ''],
    [{ start: { attempted: false, missing: ['fuel'] }, engine_running: false }, ''],
    [{ start: { attempted: true, missing: ['fuel'] }, engine_running: true }, ''],
    [{ start: { attempted: true, missing: [] }, engine_running: false }, ''],
    [{ start: { attempted: true }, engine_running: false }, ''],
    [{ start: { attempted: true, missing: ['mixture out of idle cut-off'] }, engine_running: false },
      'Engine will not start: mixture out of idle cut-off'],
    [{ start: { attempted: true, missing: ['battery on', 'fuel selected'] }, engine_running: false },
      'Engine will not start: battery on, fuel selected'],
  ];
  for (const [s, want] of cases) assert.equal(checklistText(s), want, JSON.stringify(s));
});

test('dynamicsText names the source, its feed and its trouble', () => {
  const cases = [
    [{ name: 'built-in', ok: true, message: 'ignored when fine' }, 'built-in'],
    [{ name: 'feed', ok: true, feed: { packets_per_second: 59.6, ignored: 2 } }, 'feed · 60 packets/s · 2 ignored'],
    [{ name: 'feed', ok: false, message: 'no packets', feed: { packets_per_second: 0, ignored: 0 } },
      'feed · 0 packets/s · 0 ignored · no packets'],
    [{ name: 'external', ok: false, message: '' }, 'external'],
  ];
  for (const [d, want] of cases) assert.equal(dynamicsText(d), want);
});

test('demoText and failureTitle', () => {
  assert.equal(demoText({ running: false, time: 3, length: 90 }), 'parked');
  assert.equal(demoText({ running: true, time: 12.6, length: 90 }), 'flying 13/90 s');
  assert.equal(failureTitle({ key: 6, gauges: ['Airspeed', 'Altimeter'] }), 'failure key 6: Airspeed, Altimeter');
  assert.equal(failureTitle({ key: 6, gauges: [] }), 'failure key 6');
  assert.equal(failureTitle({ key: 6 }), 'failure key 6');
});

test('inspectText spells out the click and tooltip records and which to pick out', () => {
  const h = {
    gauge: 'Orvane!Switch_box', gx: 10.26, gy: 4,
    click: { record: 3, box: { x: 0, y: 0, w: 20.5, h: 10, whole: false }, cursor: 1, flags: '0x20200000' },
    tip: {
      record: 8, parent_record: 7, box: { x: 0, y: 0, w: 40, h: 20, whole: true }, text: 'Battery Switch (Off)',
      args: [{ token: 364, result: 0 }, { token: 12, text: 'On' }],
    },
  };
  const { text, hot } = inspectText(h);
  assert.deepEqual(text.split('\n'), [
    'Orvane!Switch_box  at 10.3,4 (drawn units)',
    'click area #3: box 0,0 20.5x10 cursor 1 flags 0x20200000',
    'tooltip #8 (parent #7, box 0,0 40x20 (whole gauge))',
    '  text: Battery Switch (Off)',
    '  arg 1: token 364 -> 0',
    '  arg 2: token 12 -> "On"',
  ]);
  assert.deepEqual(hot, [3, 7]);
});

test('inspectText says what a gauge lacks, and nothing off every gauge', () => {
  assert.equal(inspectText({ x: 1, y: 2, cursor: -1 }), null);
  const { text, hot } = inspectText({ gauge: 'G', gx: 0, gy: 0 });
  assert.deepEqual(text.split('\n').slice(1), ['no click area', 'no tooltip']);
  assert.deepEqual(hot, []);
});
