// What each screen keeps of its own: where the pilot dragged the floating
// windows, and (on a paired device) which of the host's open windows it
// leaves out. Which windows are open stays the host's, shared by every
// screen. Kept in the browser's storage, per panel layout.

import { keepInside, TITLE_BAR } from './placement.js';

// One key per panel layout: another panel file's windows differ in idents
// or sizes, and must not inherit places made for these.
export const layoutKey = (layout) =>
  `orvane.screen.${layout.windows.map((w) => `${w.ident}:${w.w}x${w.h}`).join(',')}`;

export const emptyChoices = () => ({ places: {}, hidden: [] });

// Whatever storage holds, as choices: anything malformed is dropped, not
// trusted.
export function parseChoices(text) {
  const out = emptyChoices();
  let raw;
  try {
    raw = JSON.parse(text);
  } catch {
    return out;
  }
  if (!raw || typeof raw !== 'object') return out;
  if (raw.places && typeof raw.places === 'object') {
    for (const [ident, p] of Object.entries(raw.places)) {
      if (p && Number.isFinite(p.x) && Number.isFinite(p.y)) out.places[ident] = { x: p.x, y: p.y };
    }
  }
  if (Array.isArray(raw.hidden)) out.hidden = raw.hidden.filter(Number.isInteger);
  return out;
}

// A window button pressed. The desktop toggles the host's window as it
// always has; a paired device shows or hides an open window on its own
// screen, and opens a closed one on the host (showing it here too).
// Gives the command for the host, if any, and whether the window is then
// hidden here.
export function pressWindowButton({ desktop, hostOpen, hiddenHere }) {
  if (desktop) return { send: 'toggle', hiddenHere: false };
  if (!hostOpen) return { send: 'open', hiddenHere: false };
  return { send: null, hiddenHere: !hiddenHere };
}

// A window's × in its title bar: on the desktop it closes the host's window
// for every screen; on a paired device it only leaves it out of this one.
export const pressClose = (desktop) => (desktop ? { send: 'close', hiddenHere: false } : { send: null, hiddenHere: true });

// Shown on this screen: open on the host and not left out here.
export const shownHere = (desktop, hostOpen, hiddenHere) => hostOpen && (desktop || !hiddenHere);

// The pilot view's places: each window where the pilot last dragged it
// while that still lies whole inside the packed rectangle (a page turned
// or shrunk may pack differently), else where the packing put it.
export function restorePlaces(area, others, packed, stored, bar = TITLE_BAR) {
  return others.map((w, i) => {
    const s = stored[w.ident];
    if (!s) return packed[i];
    const kept = keepInside(area, w, s.x, s.y, bar);
    return Math.abs(kept.x - s.x) < 0.5 && Math.abs(kept.y - s.y) < 0.5 ? { x: s.x, y: s.y } : packed[i];
  });
}

// The browser's storage, which may throw (private windows, storage off):
// then the screen simply forgets.
export function loadChoices(storage, key) {
  try {
    return parseChoices(storage.getItem(key));
  } catch {
    return emptyChoices();
  }
}

export function saveChoices(storage, key, choices) {
  try {
    storage.setItem(key, JSON.stringify(choices));
    return true;
  } catch {
    return false;
  }
}
