import { test } from 'node:test';
import assert from 'node:assert/strict';
import { clickBoxes, snapTap } from '../../../page/touch_target.js';

const gauges = [
  { window: 0, records: [
    { kind: 'click', box: { x: 100, y: 100, w: 20, h: 40 } },
    { kind: 'tooltip', box: { x: 0, y: 0, w: 500, h: 500 } },
    { kind: 'click', box: { x: 160, y: 100, w: 20, h: 40 } },
    { kind: 'click', box: { x: 0, y: 0, w: 0, h: 0 } },
  ] },
  { window: 10, records: [{ kind: 'click', box: { x: 130, y: 100, w: 20, h: 40 } }] },
];

test('only click areas with a size count', () => {
  assert.deepEqual(clickBoxes(gauges).map((a) => [a.window, a.box.x]), [[0, 100], [0, 160], [10, 130]]);
});

test('a tap off every click area goes to the nearest point of the nearest one within reach', () => {
  const areas = clickBoxes(gauges);
  const cases = [
    ['on an area: left alone', { x: 110, y: 120 }, 30, null],
    ['left of the first, within reach', { x: 90, y: 120 }, 30, { x: 100, y: 120 }],
    ['above its corner', { x: 95, y: 90 }, 30, { x: 100, y: 100 }],
    ['below: kept inside the far edge', { x: 110, y: 150 }, 30, { x: 110, y: 139.5 }],
    ['between two: the nearer', { x: 127, y: 120 }, 30, { x: 119.5, y: 120 }],
    ['between two, nearer the second', { x: 150, y: 120 }, 30, { x: 160, y: 120 }],
    ['out of reach', { x: 60, y: 120 }, 30, null],
    ['just within a smaller reach', { x: 92, y: 120 }, 8, { x: 100, y: 120 }],
    ['just out of a smaller reach', { x: 91, y: 120 }, 8, null],
  ];
  for (const [what, p, reach, want] of cases) assert.deepEqual(snapTap(areas, 0, p, reach), want, what);
});

test('a window\'s tap goes to its own areas only', () => {
  const areas = clickBoxes(gauges);
  // Window 10's area lies between window 0's two, nearer: still window 0's.
  assert.deepEqual(snapTap(areas, 0, { x: 135, y: 120 }, 30), { x: 119.5, y: 120 });
  assert.deepEqual(snapTap(areas, 10, { x: 125, y: 120 }, 30), { x: 130, y: 120 });
  assert.equal(snapTap(areas, 99, { x: 125, y: 120 }, 30), null);
});
