import { test } from 'node:test';
import assert from 'node:assert/strict';
import { FINGER_PX, GAP, TITLE_BAR, dragged, keepInside, packPilot, pilotFit, workshopFit } from '../../../page/placement.js';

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

// The shipped panel: the main window and the two that open over it.
const shippedMain = { x: 0, y: 0, w: 1400, h: 700 };
const engine = { w: 620, h: 420 };
const quadrant = { w: 240, h: 340 };

// A window's rectangle at its place, title bar included.
const block = (w, p, bar = TITLE_BAR) => ({ x: p.x, y: p.y - bar, w: w.w, h: w.h + bar });
const overlap = (a, b) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;

test('packPilot never lets a window cover another, and fits them all to the page, with finger-sized title bars too', () => {
  const sizes = [[360, 740], [740, 360], [768, 1024], [1024, 768], [1366, 768], [768, 1366], [1920, 1080],
    [1080, 1920], [3840, 2160]];
  const sets = [[], [engine], [quadrant], [engine, quadrant], [engine, quadrant, { w: 300, h: 300 }]];
  for (const finger of [false, true]) for (const [width, height] of sizes) {
    for (const others of sets) {
      const what = `${width}x${height} with ${others.length} open${finger ? ', touch' : ''}`;
      const pack = packPilot(shippedMain, others, width, height, finger);
      if (!finger) assert.equal(pack.bar, TITLE_BAR, what);
      // On a touch screen the bars are about a finger tall on screen,
      // never smaller than the mouse's.
      else if (others.length) assert.ok(pack.bar >= TITLE_BAR && pack.bar * pack.zoom >= FINGER_PX - 1, `${what}: ${pack.bar * pack.zoom} px`);
      const blocks = [shippedMain, ...others.map((w, i) => block(w, pack.places[i], pack.bar))];
      for (let i = 0; i < blocks.length; i++) {
        for (let j = i + 1; j < blocks.length; j++) assert.ok(!overlap(blocks[i], blocks[j]), `${what}: ${i} and ${j}`);
        const b = blocks[i];
        const r = pack.bounds;
        // Within a rounding error: a finger's bar is a fraction of a pixel.
        const e = 1e-9;
        assert.ok(b.x >= r.x - e && b.y >= r.y - e && b.x + b.w <= r.x + r.w + e && b.y + b.h <= r.y + r.h + e, `${what}: ${i} in bounds`);
      }
      assert.ok(pack.bounds.w * pack.zoom <= width + 1e-6 && pack.bounds.h * pack.zoom <= height + 1e-6, `${what}: fits`);
    }
  }
});

test('packPilot puts the others beside a wide page\'s panel and under a portrait one\'s', () => {
  const wide = packPilot(shippedMain, [engine, quadrant], 2560, 800);
  assert.ok(wide.places.every((p) => p.x >= shippedMain.x + shippedMain.w), 'beside on 2560x800');
  const tall = packPilot(shippedMain, [engine, quadrant], 768, 1024);
  assert.ok(tall.places.every((p) => p.y - TITLE_BAR >= shippedMain.y + shippedMain.h), 'under on 768x1024');
  // Packed, the panel is shown larger than if the windows had been stacked
  // all in one column beside it.
  const column = pilotFit({ x: 0, y: 0, w: 1400 + GAP + 620, h: 420 + 340 + 2 * TITLE_BAR + GAP }, 768, 1024);
  assert.ok(tall.zoom >= column.zoom);
});

test('packPilot with nothing open is the main window fitted', () => {
  for (const [width, height] of [[1366, 700], [400, 1200]]) {
    const pack = packPilot(shippedMain, [], width, height);
    assert.deepEqual(pack.places, []);
    assert.deepEqual({ zoom: pack.zoom, transform: pack.transform }, pilotFit(shippedMain, width, height));
  }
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
