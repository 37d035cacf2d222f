// The pilot's mouse on the panel: presses, drags and releases go to the
// host; hovering asks it for the tooltip and the cursor.
import { inspect, overlayOn } from './overlay.js';
import { $ } from './page.js';
import { clickAt, sendMouse } from './mouse_out.js';
import { store } from './store.js';
import { detents, knobsIn } from './knobs.js';
import { REACH_PX, clickBoxes, snapTap } from './touch_target.js';
import { raise } from './windows.js';

// The stream's frames acknowledge what this page sent.
export { acknowledge, mouseClient } from './mouse_out.js';

const panelEl = $('panel');
const tooltipEl = $('tooltip');

// Cursor codes of the gauges' click areas, as CSS cursors.
const CURSORS = { '-1': 'default', 1: 'n-resize', 2: 's-resize', 5: 'pointer' };
const cssCursor = (code) => CURSORS[code] || 'default';

// The window drawn at a page point (the topmost, as the browser stacks
// them), or null off every window and on a window's title bar.
function windowAt(cx, cy) {
  const el = document.elementFromPoint(cx, cy);
  if (!el || el.closest('.titlebar')) return null;
  const w = el.closest('#panel .window');
  return w ? store.windows.get(Number(w.dataset.ident)) : null;
}

// A page point in the host's panel pixels, through the window it is over
// (or the one a drag started on): in the pilot view the windows are neither
// where the panel file puts them nor at its scale.
function panelPoint(e, win) {
  const r = win.canvas.getBoundingClientRect();
  return { x: win.x + (e.clientX - r.left) * win.w / r.width, y: win.y + (e.clientY - r.top) * win.h / r.height };
}

let buttonDown = false;
let dragWin = null;  // the window the button went down on
let hoverBusy = false;
let hoverNext = null;
let lastClient = { x: 0, y: 0 };

// One hover question at a time; the latest point waits for the answer.
async function hover(pt) {
  hoverNext = pt;
  if (hoverBusy) return;
  hoverBusy = true;
  while (hoverNext) {
    const p = hoverNext;
    hoverNext = null;
    try {
      const r = await fetch(`/api/hover?x=${p.x}&y=${p.y}`);
      showHover(await r.json());
    } catch (e) {
      console.error(e);
    }
  }
  hoverBusy = false;
}

function showHover(h, pressed = false) {
  panelEl.style.cursor = cssCursor(h.cursor);
  panelEl.dataset.cursor = h.cursor;
  if (h.tooltip && (!buttonDown || pressed)) {
    tooltipEl.textContent = h.tooltip;
    tooltipEl.style.left = `${lastClient.x + 14}px`;
    tooltipEl.style.top = `${lastClient.y + 18}px`;
    tooltipEl.hidden = false;
  } else {
    tooltipEl.hidden = true;
  }
  if (overlayOn()) inspect(h);
}

export function offPanel() {
  hoverNext = null;
  tooltipEl.hidden = true;
  panelEl.style.cursor = 'default';
}

const TURN_START_PX = 8;
let knobs = [];
let areas = [];

// Asked again whenever a window opens or closes.
export async function refreshKnobs() {
  try {
    const gauges = await (await fetch('/api/areas')).json();
    knobs = knobsIn(gauges);
    areas = clickBoxes(gauges);
  } catch (e) {
    console.error(e);
  }
}

const knobAt = (pt) => knobs.find((k) => pt.x >= k.box.x && pt.x < k.box.x + k.box.w && pt.y >= k.box.y && pt.y < k.box.y + k.box.h);

// The angle of a page point round a knob's centre, in degrees.
function angleOf(e, turn) {
  const r = turn.win.canvas.getBoundingClientRect();
  const cx = r.left + (turn.knob.centre.x - turn.win.x) * r.width / turn.win.w;
  const cy = r.top + (turn.knob.centre.y - turn.win.y) * r.height / turn.win.h;
  return Math.atan2(e.clientY - cy, e.clientX - cx) * 180 / Math.PI;
}

const middle = (b) => ({ x: b.x + b.w / 2, y: b.y + b.h / 2 });

// A finger on a knob: undecided until it moves (a turn) or stays (a held
// press, sent then); lifted before either, it was a tap (a click).
let turn = null;
const HOLD_MS = 400;

// A finger has no hover: held still for a moment, it shows the tooltip of
// what it presses (the press itself goes on, so a long press also holds).
const LONG_PRESS_MS = 500;
let longPress = null;
let tooltipTimer = null;

function touchTooltip(e, pt) {
  clearTimeout(longPress);
  if (e.pointerType !== 'touch') return;
  const at = { x: e.clientX, y: e.clientY };
  longPress = setTimeout(async () => {
    try {
      const h = await (await fetch(`/api/hover?x=${pt.x}&y=${pt.y}`)).json();
      lastClient = { x: at.x, y: at.y - 60 };  // above the finger
      showHover(h, true);
    } catch (err) {
      console.error(err);
    }
  }, LONG_PRESS_MS);
}

// A finger's press waits a moment before it goes out: a second finger
// landing meanwhile makes it a pinch, which must click nothing. It goes at
// once when the finger moves (a lever drag) and as a click when it lifts.
const SETTLE_MS = 120;
const SETTLE_PX = 4;
let press = null;  // {pt, from, sent, timer}: the finger's press
let offset = { x: 0, y: 0 };  // a tap drawn to a nearby area, kept while it drags

function sendPress() {
  if (!press || press.sent) return;
  clearTimeout(press.timer);
  press.sent = true;
  sendMouse('down', press.pt);
}

// A tap a little off every click area goes to the nearest one: the reach
// is on the screen, so it is converted through the window's scale.
function touchPoint(e, win) {
  const pt = panelPoint(e, win);
  const scale = win.canvas.getBoundingClientRect().width / win.w;
  return snapTap(areas, win.ident, pt, REACH_PX / scale) || pt;
}

const dragPoint = (e) => {
  const p = panelPoint(e, dragWin);
  return { x: p.x + offset.x, y: p.y + offset.y };
};

// A tape plays what the pilot did then: the mouse works nothing now, and
// shows nothing to work (a tooltip would call into the gauges besides).
const replaying = () => Boolean(store.state.replay);

panelEl.addEventListener('pointerdown', (e) => {
  if (e.button !== 0 || !store.layout || replaying()) return;
  const win = windowAt(e.clientX, e.clientY);
  if (!win) return;
  e.preventDefault();
  panelEl.setPointerCapture(e.pointerId);
  const touch = e.pointerType === 'touch';
  const pt = touch ? touchPoint(e, win) : panelPoint(e, win);
  const knob = touch ? knobAt(pt) : null;
  if (knob) {
    tooltipEl.hidden = true;
    turn = { knob, win, pt, from: { x: e.clientX, y: e.clientY }, turning: false, held: false };
    turn.angle = angleOf(e, turn);
    turn.timer = setTimeout(() => {
      if (!turn || turn.turning) return;
      turn.held = true;
      sendMouse('down', turn.pt);
    }, HOLD_MS);
    touchTooltip(e, pt);
    return;
  }
  buttonDown = true;
  dragWin = win;
  const at = panelPoint(e, win);
  offset = { x: pt.x - at.x, y: pt.y - at.y };
  raise(win);
  tooltipEl.hidden = true;
  clearTimeout(tooltipTimer);
  touchTooltip(e, pt);
  if (!touch) {
    sendMouse('down', pt);
    return;
  }
  press = { pt, from: { x: e.clientX, y: e.clientY }, sent: false, timer: setTimeout(sendPress, SETTLE_MS) };
});

// A second finger landed (a pinch): whatever the first one began is
// dropped, or released if it had already gone out.
export function cancelTouch() {
  clearTimeout(longPress);
  tooltipEl.hidden = true;
  if (turn) {
    clearTimeout(turn.timer);
    if (turn.held) sendMouse('up', turn.pt);
    turn = null;
  }
  if (press) {
    clearTimeout(press.timer);
    if (press.sent) sendMouse('up', press.pt);
    press = null;
    buttonDown = false;
  }
}

// The page's own long-press menu would cover the panel.
panelEl.addEventListener('contextmenu', (e) => e.preventDefault());
panelEl.addEventListener('pointermove', (e) => {
  if (!store.layout) return;
  lastClient = { x: e.clientX, y: e.clientY };
  if (turn) {
    if (!turn.turning && !turn.held && Math.hypot(e.clientX - turn.from.x, e.clientY - turn.from.y) > TURN_START_PX) {
      turn.turning = true;
      clearTimeout(turn.timer);
      clearTimeout(longPress);
    }
    if (!turn.turning) return;
    const turned = detents(turn.angle, angleOf(e, turn));
    for (let i = 0; i < Math.abs(turned.clicks); i++) clickAt(middle(turned.clicks > 0 ? turn.knob.up : turn.knob.down));
    turn.angle = turned.angle;
    return;
  }
  if (buttonDown) {
    if (press && !press.sent) {
      if (Math.hypot(e.clientX - press.from.x, e.clientY - press.from.y) <= SETTLE_PX) return;
      sendPress();
    }
    if (longPress && Math.hypot(e.movementX, e.movementY) > 4) clearTimeout(longPress);
    sendMouse('move', dragPoint(e));
    return;
  }
  const win = windowAt(e.clientX, e.clientY);
  if (win && !replaying()) hover(panelPoint(e, win));
  else offPanel();
});
// No hover after a finger lifts: its tooltip stays a moment, then goes.
const TOUCH_TOOLTIP_MS = 1500;
function fadeTouchTooltip() {
  tooltipTimer = setTimeout(() => { tooltipEl.hidden = true; }, TOUCH_TOOLTIP_MS);
}
const release = (e) => {
  if (turn) {
    clearTimeout(turn.timer);
    clearTimeout(longPress);
    if (turn.held) sendMouse('up', turn.pt);
    else if (!turn.turning) clickAt(turn.pt);
    turn = null;
    fadeTouchTooltip();
    return;
  }
  if (!buttonDown) return;
  buttonDown = false;
  clearTimeout(longPress);
  if (press) {
    // A tap lifted before its press went out is a click where it landed.
    const tap = !press.sent;
    sendPress();
    sendMouse('up', tap ? press.pt : dragPoint(e));
    press = null;
  } else {
    sendMouse('up', dragPoint(e));
  }
  if (e.pointerType === 'touch') {
    fadeTouchTooltip();
    return;
  }
  const win = windowAt(e.clientX, e.clientY);
  if (win) hover(panelPoint(e, win));
  else offPanel();
};
panelEl.addEventListener('pointerup', release);
// Taken away by the browser: a press that has not gone out is dropped.
panelEl.addEventListener('pointercancel', (e) => {
  if ((press && !press.sent) || (turn && !turn.turning && !turn.held)) cancelTouch();
  else release(e);
});
panelEl.addEventListener('pointerleave', () => { if (!buttonDown) tooltipEl.hidden = true; });
