// The panel's windows on the page: one canvas each, placed as the view
// wants them, stacked as the pilot last touched them.
import { $ } from './page.js';
import { hiddenHere, hostOpen, isShown } from './screen_choices.js';
import { stats, store } from './store.js';

// The windows of the layout, all closed until the frames open them; the
// main one is the first open one.
export function buildWindows(layout) {
  const panelEl = $('panel');
  const overlayEl = $('overlay');
  panelEl.style.width = `${layout.width}px`;
  panelEl.style.height = `${layout.height}px`;
  overlayEl.setAttribute('width', layout.width);
  overlayEl.setAttribute('height', layout.height);
  for (const w of layout.windows) {
    const el = document.createElement('div');
    el.className = 'window closed';
    el.dataset.ident = w.ident;
    el.title = '';
    Object.assign(el.style, { width: `${w.w}px`, height: `${w.h}px`, background: w.color });
    const canvas = document.createElement('canvas');
    canvas.width = w.w;
    canvas.height = w.h;
    el.appendChild(canvas);
    panelEl.insertBefore(el, overlayEl);
    const win = { el, canvas, ctx: canvas.getContext('2d'), ident: w.ident, title: w.title, x: w.x, y: w.y, w: w.w, h: w.h };
    store.windows.set(w.ident, win);
    if (!store.mainWin && w.visible) store.mainWin = win;
  }
  if (!store.mainWin) store.mainWin = store.windows.values().next().value;
  // Closed windows wait at the main window's corner until the pilot view
  // packs them.
  for (const w of store.windows.values()) w.float = { x: store.mainWin.x, y: store.mainWin.y };
}

export function placeWindows() {
  for (const w of store.windows.values()) {
    const floating = store.view === 'pilot' && w !== store.mainWin;
    w.el.classList.toggle('floating', floating);
    const p = floating ? w.float || w : w;
    w.el.style.left = `${p.x}px`;
    w.el.style.top = `${p.y}px`;
  }
}

let topZ = 1;
export function raise(w) {
  if (w !== store.mainWin) w.el.style.zIndex = String(++topZ);
}

// A window that opens comes to the top.
export function setWindowVisible(ident, visible) {
  const w = store.windows.get(ident);
  if (!w) return;
  w.el.classList.toggle('closed', !visible);
  showChoice(w);
  if (visible && !stats.windows[ident]) raise(w);
  stats.windows[ident] = visible;
}

// Open on the host but left out of this screen: hidden, and its button
// says so (not pressed, marked as open elsewhere).
export function showChoice(w) {
  w.el.classList.toggle('hidden-here', hiddenHere(w.ident));
  if (!w.barButton) return;
  w.barButton.setAttribute('aria-pressed', String(isShown(w)));
  w.barButton.dataset.hostOpen = String(hostOpen(w));
}
