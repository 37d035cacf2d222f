// The two views and what the pilot's has of its own: the main window and
// the open others packed side by side and fitted to the page, the others
// with title bars, and a button for each in the bar. The choice is in the URL and remembered.
import { pressClose, pressWindowButton, restorePlaces } from './device_layout.js';
import { showOverlay } from './overlay.js';
import { $, command, span } from './page.js';
import { offPanel } from './panel_input.js';
import { TITLE_BAR, dragged, packPilot, workshopFit } from './placement.js';
import { draggedPlaces, hiddenHere, isShown, rememberPlace, setHiddenHere } from './screen_choices.js';
import { stats, store } from './store.js';
import { placeWindows, raise, showChoice } from './windows.js';

const VIEWS = ['pilot', 'workshop'];
const STORED_VIEW = 'orvane.view';

export function chosenView() {
  const h = location.hash.slice(1);
  if (VIEWS.includes(h)) return h;
  try {
    const stored = localStorage.getItem(STORED_VIEW);
    if (VIEWS.includes(stored)) return stored;
  } catch { /* storage may be off */ }
  return 'pilot';
}

export function setView(v) {
  store.view = v;
  document.body.dataset.view = v;
  for (const b of document.querySelectorAll('#view-switch button')) b.setAttribute('aria-pressed', String(b.dataset.view === v));
  if (location.hash !== `#${v}`) history.replaceState(null, '', `#${v}`);
  try {
    localStorage.setItem(STORED_VIEW, v);
  } catch { /* storage may be off */ }
  if (!store.layout) return;
  placeWindows();
  applyZoom();
  showOverlay();
}
for (const b of document.querySelectorAll('#view-switch button')) b.onclick = () => setView(b.dataset.view);
window.addEventListener('hashchange', () => {
  const h = location.hash.slice(1);
  if (VIEWS.includes(h) && h !== store.view) setView(h);
});

// A touch screen: title bars sized for a finger.
const FINGERS = window.matchMedia('(pointer: coarse)');

// The pilot view packs the windows this screen shows anew whenever one
// opens or closes and whenever the page's size changes; a window the pilot
// dragged goes back where it was left while that still fits.
export function applyZoom() {
  if (!store.layout) return;
  const wrap = $('panel-wrap');
  let fit;
  if (store.view === 'pilot') {
    const others = [...store.windows.values()].filter((w) => w !== store.mainWin && isShown(w));
    fit = packPilot(store.mainWin, others, wrap.clientWidth, wrap.clientHeight, FINGERS.matches);
    store.titleBar = fit.bar;
    // A finger's bar holds text of about the bar's usual size on screen.
    $('panel').style.setProperty('--title-bar', `${fit.bar}px`);
    $('panel').style.setProperty('--title-text', `${fit.bar > TITLE_BAR ? Math.max(14, 15 / fit.zoom) : 14}px`);
    const places = restorePlaces(fit.bounds, others, fit.places, draggedPlaces(), fit.bar);
    others.forEach((w, i) => { w.float = places[i]; });
    store.packed = fit.bounds;
    placeWindows();
  } else {
    fit = workshopFit($('zoom').value, wrap.clientWidth, store.layout.width);
  }
  $('panel').style.transform = fit.transform;
  store.zoom = stats.zoom = fit.zoom;
}
$('zoom').onchange = applyZoom;
window.addEventListener('resize', applyZoom);
FINGERS.addEventListener('change', applyZoom);

// A floating window's title bar: dragged, it moves the window (the page's
// business only: the host keeps its own coordinates); its button closes it
// (on a paired device: for this screen only).
function titleBar(w) {
  const bar = document.createElement('div');
  bar.className = 'titlebar';
  const close = document.createElement('button');
  close.textContent = '×';
  close.title = `Close ${w.title}`;
  close.setAttribute('aria-label', `Close ${w.title}`);
  close.onclick = () => {
    const press = pressClose(store.desktop);
    if (press.send) command({ op: 'window', ident: w.ident, action: press.send });
    else {
      setHiddenHere(w.ident, true);
      showChoice(w);
      applyZoom();
    }
  };
  bar.append(span('', w.title), close);
  let from = null;
  bar.addEventListener('pointerdown', (e) => {
    e.stopPropagation();
    raise(w);
    if (e.button !== 0 || e.target === close) return;
    e.preventDefault();
    bar.setPointerCapture(e.pointerId);
    from = { cx: e.clientX, cy: e.clientY, x: w.float.x, y: w.float.y };
  });
  bar.addEventListener('pointermove', (e) => {
    e.stopPropagation();
    offPanel();
    if (!from) return;
    w.float = dragged(store.packed, w, from, e.clientX - from.cx, e.clientY - from.cy, store.zoom, store.titleBar);
    placeWindows();
  });
  const end = (e) => {
    e.stopPropagation();
    if (from && (from.x !== w.float.x || from.y !== w.float.y)) rememberPlace(w);
    from = null;
  };
  bar.addEventListener('pointerup', end);
  bar.addEventListener('pointercancel', end);
  return bar;
}

// A window's button in the bar: on the desktop it opens and closes the
// host's window for every screen; on a paired device it shows or hides an
// open window on this screen only, and opens a closed one.
function windowButton(w) {
  const press = pressWindowButton({ desktop: store.desktop, hostOpen: !w.el.classList.contains('closed'), hiddenHere: hiddenHere(w.ident) });
  if (!store.desktop) setHiddenHere(w.ident, press.hiddenHere);
  if (press.send) command({ op: 'window', ident: w.ident, action: press.send });
  showChoice(w);
  if (!press.hiddenHere && !press.send) raise(w);
  applyZoom();
}

// Every window but the main one gets a title bar (shown while it floats)
// and a button in the bar that opens and closes it, named.
export function floatingControls() {
  const others = [...store.windows.values()].filter((w) => w !== store.mainWin);
  for (const w of others) w.el.append(titleBar(w));
  const box = $('bar-windows');
  for (const w of others) {
    const b = document.createElement('button');
    b.textContent = w.title;
    b.title = `Show or hide the ${w.title} window`;
    b.setAttribute('aria-label', `${w.title} window`);
    b.setAttribute('aria-pressed', 'false');
    b.onclick = () => windowButton(w);
    w.barButton = b;
    box.append(b);
    showChoice(w);
  }
}
