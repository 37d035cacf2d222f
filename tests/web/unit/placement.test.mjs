import { test } from 'node:test';
import assert from 'node:assert/strict';
import { GAP, TITLE_BAR, dragged, firstFloats, keepInside, pilotFit, workshopFit } from '../../../page/placement.js';

const main = { x: 100, y: 50, w: 800, h: 600 };

// The window and its title bar inside the main window.
const inside = (p, w) =>
  p.x >= main.x && p.y - TITLE_BAR >= main.y && p.x + w.w <= main.x + main.w && p.y + w.h <= main.y + main.h;

test('keepInside pulls a window back inside the main one, title bar included', () => {
  const w = { w: 200, h: 100 };
  const cases = [
    ['already inside', 300, 200, { x: 300, y: 200 }],
    ['off the left and the top', 0, 0, { x: main.x, y: main.y + TITLE_BAR }],
    ['off the right and the bottom', 5000, 5000, { x: main.x + main.w - w.w, y: main.y + main.h - w.h }],
    ['title bar above the top', 300, main.y + 5, { x: 300, y: main.y + TITLE_BAR }],
  ];
  for (const [what, x, y, want] of cases) {
    const p = keepInside(main, w, x, y);
    assert.deepEqual(p, want, what);
    assert.ok(inside(p, w), what);
  }
});

test('keepInside puts a window larger than the main one at its top left', () => {
  assert.deepEqual(keepInside(main, { w: 2000, h: 2000 }, 400, 400), { x: main.x, y: main.y + TITLE_BAR });
});

test('firstFloats fills rows from the top left and wraps a row that is full', () => {
  const others = [{ w: 300, h: 100 }, { w: 300, h: 150 }, { w: 300, h: 80 }, { w: 100, h: 50 }];
  const p = firstFloats(main, others);
  const row1 = main.y + TITLE_BAR;
  const row2 = row1 + 150 + TITLE_BAR + GAP;  // below the row's tallest window and the next title bar
  assert.deepEqual(p, [
    { x: main.x, y: row1 },
    { x: main.x + 300 + GAP, y: row1 },
    { x: main.x, y: row2 },
    { x: main.x + 300 + GAP, y: row2 },
  ]);
  others.forEach((w, i) => assert.ok(inside(p[i], w), `window ${i} inside`));
});

test('firstFloats keeps even an oversized first window of a row inside', () => {
  const others = [{ w: 900, h: 100 }, { w: 900, h: 100 }, { w: 50, h: 50 }];
  const p = firstFloats(main, others);
  // Each too-wide window starts a row of its own and is pulled to the left.
  assert.equal(p[0].x, main.x);
  assert.equal(p[1].x, main.x);
  assert.ok(p[1].y > p[0].y);
  assert.ok(inside(p[2], others[2]));
  assert.deepEqual(firstFloats(main, []), []);
});

test('firstFloats leaves the right-hand side clear while there is room', () => {
  const others = [{ w: 120, h: 90 }, { w: 120, h: 90 }];
  const right = Math.max(...firstFloats(main, others).map((p, i) => p.x + others[i].w));
  assert.ok(right <= main.x + main.w / 2);
});

test('dragged moves by page pixels over the zoom and stays inside', () => {
  const w = { w: 200, h: 100 };
  const from = { x: 300, y: 200 };
  assert.deepEqual(dragged(main, w, from, 50, -20, 0.5), { x: 400, y: 160 });
  assert.deepEqual(dragged(main, w, from, 50, -20, 2), { x: 325, y: 190 });
  assert.deepEqual(dragged(main, w, from, -10000, 10000, 1), { x: main.x, y: main.y + main.h - w.h });
});

test('pilotFit fills the width or the height, keeps the aspect and centres', () => {
  for (const [width, height] of [[1366, 700], [1920, 1000], [1024, 540], [400, 1200]]) {
    const { zoom, transform } = pilotFit(main, width, height);
    const w = main.w * zoom;
    const h = main.h * zoom;
    assert.ok(w <= width + 1e-9 && h <= height + 1e-9, `${width}x${height}: fits`);
    assert.ok(Math.abs(w - width) < 1e-9 || Math.abs(h - height) < 1e-9, `${width}x${height}: fills one side`);
    const [ox, oy] = transform.match(/^translate\(([-\d.e]+)px, ([-\d.e]+)px\)/).slice(1).map(Number);
    assert.ok(Math.abs(ox * 2 + w - width) < 1e-6 && Math.abs(oy * 2 + h - height) < 1e-6, `${width}x${height}: centred`);
    assert.ok(transform.endsWith(`translate(${-main.x}px, ${-main.y}px)`), 'the main window at the origin');
  }
});

test('workshopFit: "fit" is the page width but never above 100%, the rest as chosen', () => {
  const cases = [['fit', 1004, 2000, 0.5], ['fit', 3000, 1000, 1], ['0.75', 500, 2000, 0.75], ['1', 100, 2000, 1]];
  for (const [choice, width, layoutWidth, zoom] of cases) {
    const fit = workshopFit(choice, width, layoutWidth);
    assert.equal(fit.zoom, zoom, `${choice} at ${width}`);
    assert.equal(fit.transform, `scale(${zoom})`);
  }
});
