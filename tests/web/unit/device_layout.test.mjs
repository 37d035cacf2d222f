import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  layoutKey, loadChoices, parseChoices, pressClose, pressWindowButton, restorePlaces, saveChoices, shownHere,
} from '../../../page/device_layout.js';
import { keepInside } from '../../../page/placement.js';

test('a window button toggles the host from the desktop, and only this screen from a device when the host has it open', () => {
  const cases = [
    // desktop, host open, hidden here -> command, hidden here after, shown here after (host open after)
    [true, false, false, 'toggle', false, true],
    [true, true, false, 'toggle', false, false],
    [false, true, false, null, true, false],
    [false, true, true, null, false, true],
    [false, false, false, 'open', false, true],
    [false, false, true, 'open', false, true],
  ];
  for (const [desktop, hostOpen, hiddenHere, send, hiddenAfter, shownAfter] of cases) {
    const what = `desktop ${desktop}, host open ${hostOpen}, hidden here ${hiddenHere}`;
    const r = pressWindowButton({ desktop, hostOpen, hiddenHere });
    assert.deepEqual(r, { send, hiddenHere: hiddenAfter }, what);
    // The host's window after the command, then what this screen shows.
    const openAfter = send === 'toggle' ? !hostOpen : send === 'open' ? true : hostOpen;
    assert.equal(shownHere(desktop, openAfter, r.hiddenHere), shownAfter, what);
  }
});

test('the desktop shows every open window whatever a device choice left in storage', () => {
  assert.equal(shownHere(true, true, true), true);
  assert.equal(shownHere(false, true, true), false);
  assert.equal(shownHere(false, false, false), false);
});

test('the storage key tells panel layouts apart by their windows and sizes', () => {
  const layout = { windows: [{ ident: 0, w: 1400, h: 700, x: 0, y: 0 }, { ident: 10, w: 240, h: 340, x: 5, y: 5 }] };
  const moved = { windows: layout.windows.map((w) => ({ ...w, x: w.x + 100 })) };
  const resized = { windows: [layout.windows[0], { ...layout.windows[1], h: 341 }] };
  const other = { windows: [layout.windows[0], { ...layout.windows[1], ident: 11 }] };
  assert.equal(layoutKey(layout), layoutKey(moved), 'where the panel file puts a window does not matter');
  const keys = new Set([layout, resized, other, { windows: [layout.windows[0]] }].map(layoutKey));
  assert.equal(keys.size, 4);
});

test('stored choices that are not what the page wrote are dropped', () => {
  const cases = [
    ['{"places":{"10":{"x":5,"y":6}},"hidden":[10]}', { places: { 10: { x: 5, y: 6 } }, hidden: [10] }],
    [null, { places: {}, hidden: [] }],
    ['not json', { places: {}, hidden: [] }],
    ['[1,2]', { places: {}, hidden: [] }],
    ['{"places":{"10":{"x":"5","y":6},"11":null,"12":{"x":1,"y":2}},"hidden":[10,"11",1.5]}',
      { places: { 12: { x: 1, y: 2 } }, hidden: [10] }],
  ];
  for (const [text, want] of cases) assert.deepEqual(parseChoices(text), want, String(text));
});

test('storage that throws leaves the screen without memory, not broken', () => {
  const throwing = { getItem() { throw new Error('denied'); }, setItem() { throw new Error('denied'); } };
  assert.deepEqual(loadChoices(throwing, 'k'), { places: {}, hidden: [] });
  assert.deepEqual(loadChoices(null, 'k'), { places: {}, hidden: [] });
  assert.equal(saveChoices(throwing, 'k', { places: {}, hidden: [1] }), false);
  // A working one keeps them.
  const kept = new Map();
  const memory = { getItem: (k) => kept.get(k) ?? null, setItem: (k, v) => kept.set(k, v) };
  const choices = { places: { 10: { x: 30, y: 40 } }, hidden: [10000] };
  assert.equal(saveChoices(memory, 'k', choices), true);
  assert.deepEqual(loadChoices(memory, 'k'), choices);
  assert.deepEqual(loadChoices(memory, 'other'), { places: {}, hidden: [] });
});

test('a dragged place comes back while it still fits the packed windows, else the packing wins', () => {
  const area = { x: 0, y: -24, w: 1660, h: 724 };
  const quadrant = { ident: 10, w: 240, h: 340 };
  const packed = [{ x: 1410, y: 0 }];
  const cases = [
    ['nothing stored', {}, packed[0]],
    ['stored inside', { 10: { x: 900, y: 300 } }, { x: 900, y: 300 }],
    ['stored at the very edge', { 10: { x: 1420, y: 360 } }, { x: 1420, y: 360 }],
    ['stored off the right (a page now narrower)', { 10: { x: 1500, y: 100 } }, packed[0]],
    ['stored below the bottom', { 10: { x: 100, y: 500 } }, packed[0]],
    ['title bar above the top', { 10: { x: 100, y: -10 } }, packed[0]],
    ['another window\'s place only', { 11: { x: 100, y: 100 } }, packed[0]],
  ];
  for (const [what, stored, want] of cases) {
    const [p] = restorePlaces(area, [quadrant], packed, stored);
    assert.deepEqual(p, want, what);
    assert.deepEqual(keepInside(area, quadrant, p.x, p.y), p, `${what}: inside the packed windows`);
  }
});

test("a window's × closes the host's window from the desktop and leaves it out of a device's screen only", () => {
  assert.deepEqual(pressClose(true), { send: 'close', hiddenHere: false });
  assert.deepEqual(pressClose(false), { send: null, hiddenHere: true });
  // What the device then shows: the host keeps it open, this screen does not.
  assert.equal(shownHere(false, true, pressClose(false).hiddenHere), false);
  assert.equal(shownHere(true, true, false), true);
});
