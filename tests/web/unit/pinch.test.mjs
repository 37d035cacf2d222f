import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pinchStart, pinchTo, zoomRange } from '../../../page/pinch.js';

const content = { w: 2000, h: 1200 };
const view = { w: 800, h: 600 };
const range = { min: 0.5, max: 1 };

// The panel point under the middle of two fingers.
const under = (a, b, zoom, scroll) => ({ x: (scroll.x + (a.x + b.x) / 2) / zoom, y: (scroll.y + (a.y + b.y) / 2) / zoom });

test('the panel point between the fingers stays between them while the zoom follows their spread', () => {
  const cases = [
    // fingers at start, fingers now, zoom and scroll at start
    [[{ x: 300, y: 300 }, { x: 400, y: 300 }], [{ x: 250, y: 300 }, { x: 450, y: 300 }], 0.5, { x: 100, y: 50 }],
    [[{ x: 300, y: 300 }, { x: 500, y: 300 }], [{ x: 350, y: 300 }, { x: 450, y: 300 }], 1, { x: 600, y: 300 }],
    [[{ x: 300, y: 200 }, { x: 300, y: 400 }], [{ x: 340, y: 220 }, { x: 340, y: 480 }], 0.6, { x: 200, y: 100 }],
    // Both fingers moved together: a two-finger scroll at the same zoom.
    [[{ x: 300, y: 300 }, { x: 400, y: 300 }], [{ x: 250, y: 260 }, { x: 350, y: 260 }], 0.75, { x: 200, y: 100 }],
  ];
  for (const [[a0, b0], [a1, b1], zoom, scroll] of cases) {
    const what = JSON.stringify({ a0, b0, a1, b1, zoom });
    const start = pinchStart(a0, b0, zoom, scroll);
    const r = pinchTo(start, a1, b1, range, content, view);
    const spread = Math.hypot(a1.x - b1.x, a1.y - b1.y) / Math.hypot(a0.x - b0.x, a0.y - b0.y);
    assert.ok(Math.abs(r.zoom - zoom * spread) < 1e-9, `${what}: zoom ${r.zoom}`);
    const before = under(a0, b0, zoom, scroll);
    const after = under(a1, b1, r.zoom, r.scroll);
    assert.ok(Math.hypot(after.x - before.x, after.y - before.y) < 1e-6, `${what}: ${JSON.stringify([before, after])}`);
  }
});

test('the zoom stays within the range and the scroll within what the scroll bars allow', () => {
  const cases = [
    // a pinch out far past the largest zoom, near the bottom right corner
    [[{ x: 700, y: 500 }, { x: 710, y: 510 }], [{ x: 400, y: 200 }, { x: 1000, y: 800 }], 0.9, { x: 1000, y: 500 }],
    // a pinch in far past the smallest zoom
    [[{ x: 100, y: 100 }, { x: 700, y: 500 }], [{ x: 390, y: 290 }, { x: 400, y: 300 }], 0.6, { x: 50, y: 50 }],
    // fingers dragged off the top left, beyond scroll 0
    [[{ x: 300, y: 300 }, { x: 400, y: 300 }], [{ x: 700, y: 700 }, { x: 800, y: 700 }], 0.5, { x: 10, y: 10 }],
  ];
  for (const [[a0, b0], [a1, b1], zoom, scroll] of cases) {
    const r = pinchTo(pinchStart(a0, b0, zoom, scroll), a1, b1, range, content, view);
    assert.ok(r.zoom >= range.min && r.zoom <= range.max, `zoom ${r.zoom}`);
    assert.ok(r.scroll.x >= 0 && r.scroll.x <= Math.max(0, content.w * r.zoom - view.w), `scroll x ${r.scroll.x}`);
    assert.ok(r.scroll.y >= 0 && r.scroll.y <= Math.max(0, content.h * r.zoom - view.h), `scroll y ${r.scroll.y}`);
  }
  // Content smaller than the view does not scroll at all.
  const small = pinchTo(pinchStart({ x: 100, y: 100 }, { x: 200, y: 100 }, 0.5, { x: 0, y: 0 }),
    { x: 300, y: 300 }, { x: 400, y: 300 }, range, { w: 1000, h: 600 }, view);
  assert.deepEqual(small.scroll, { x: 0, y: 0 });
});

test('fingers landing on one spot do not divide by zero', () => {
  const r = pinchTo(pinchStart({ x: 100, y: 100 }, { x: 100, y: 100 }, 0.5, { x: 0, y: 0 }),
    { x: 100, y: 100 }, { x: 300, y: 100 }, range, content, view);
  assert.equal(r.zoom, 1);
  assert.ok(Number.isFinite(r.scroll.x) && Number.isFinite(r.scroll.y));
});

test('the range is the zoom control\'s, reaching down to "fit" on a small page', () => {
  assert.deepEqual(zoomRange([1, 0.75, 0.5], 1), { min: 0.5, max: 1 });
  assert.deepEqual(zoomRange([1, 0.75, 0.5], 0.25), { min: 0.25, max: 1 });
  assert.deepEqual(zoomRange([1, 0.75, 0.5, NaN], 0.8), { min: 0.5, max: 1 });
});
