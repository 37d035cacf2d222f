// The pilot's mouse on the panel: presses, drags and releases go to the
// host; hovering asks it for the tooltip and the cursor.
import { inspect, overlayOn } from './overlay.js';
import { $, postJson } from './page.js';
import { stats, store } from './store.js';
import { takeAcknowledged } from './stream.js';
import { detents, knobsIn } from './knobs.js';
import { raise } from './windows.js';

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

// Mouse actions go out at once, without waiting for each other (a click's
// press and release must not be a round trip apart: a held switch repeats
// after 100 ms); the host puts them back in order by their ids. Moves are
// thinned out: while one is on its way, only the latest next one is kept.
export const mouseClient = Math.random().toString(36).slice(2);
const pendingClicks = new Map();  // mouse action id -> time sent
let nextMouseId = 1;
let moveInFlight = false;
let pendingMove = null;

// A frame says the host has handled this page's actions up to `ack`: the
// clicks among them have been drawn.
export function acknowledge(ack) {
  stats.lastAck = ack;
  stats.latencies.push(...takeAcknowledged(pendingClicks, ack, performance.now()));
}

function post(action, pt) {
  const id = nextMouseId++;
  if (action === 'down') pendingClicks.set(id, performance.now());
  return postJson('/api/mouse', { action, x: pt.x, y: pt.y, id, client: mouseClient }).catch((e) => console.error(e));
}

export function sendMouse(action, pt) {
  if (action === 'move') {
    if (moveInFlight) {
      pendingMove = pt;
      return;
    }
    moveInFlight = true;
    post('move', pt).finally(() => {
      moveInFlight = false;
      if (pendingMove) {
        const next = pendingMove;
        pendingMove = null;
        sendMouse('move', next);
      }
    });
    return;
  }
  if (pendingMove) {
    post('move', pendingMove);
    pendingMove = null;
  }
  post(action, pt);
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

export async function refreshKnobs() {
  try {
    knobs = knobsIn(await (await fetch('/api/areas')).json());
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
function clickAt(pt) {
  sendMouse('down', pt);
  sendMouse('up', pt);
}

// A finger on a knob: undecided until it moves (a turn) or stays (a held
// press, sent then); lifted before either, it was a tap (a click).
let turn = null;
const HOLD_MS = 400;

// A finger has no hover: held still for a moment, it shows the tooltip of
// what it presses (the press itself goes on, so a long press also holds).
const LONG_PRESS_MS = 500;
let longPress = null;
let tooltipTimer = null;

function touchTooltip(e, win) {
  clearTimeout(longPress);
  if (e.pointerType !== 'touch') return;
  const pt = panelPoint(e, win);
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

panelEl.addEventListener('pointerdown', (e) => {
  if (e.button !== 0 || !store.layout) return;
  const win = windowAt(e.clientX, e.clientY);
  if (!win) return;
  e.preventDefault();
  panelEl.setPointerCapture(e.pointerId);
  const knob = e.pointerType === 'touch' ? knobAt(panelPoint(e, win)) : null;
  if (knob) {
    tooltipEl.hidden = true;
    const pt = panelPoint(e, win);
    turn = { knob, win, pt, from: { x: e.clientX, y: e.clientY }, turning: false, held: false };
    turn.angle = angleOf(e, turn);
    turn.timer = setTimeout(() => {
      if (!turn || turn.turning) return;
      turn.held = true;
      sendMouse('down', turn.pt);
    }, HOLD_MS);
    touchTooltip(e, win);
    return;
  }
  buttonDown = true;
  dragWin = win;
  raise(win);
  tooltipEl.hidden = true;
  clearTimeout(tooltipTimer);
  touchTooltip(e, win);
  sendMouse('down', panelPoint(e, win));
});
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
    if (longPress && Math.hypot(e.movementX, e.movementY) > 4) clearTimeout(longPress);
    sendMouse('move', panelPoint(e, dragWin));
    return;
  }
  const win = windowAt(e.clientX, e.clientY);
  if (win) hover(panelPoint(e, win));
  else offPanel();
});
const release = (e) => {
  if (turn) {
    clearTimeout(turn.timer);
    clearTimeout(longPress);
    if (turn.held) sendMouse('up', turn.pt);
    else if (!turn.turning) clickAt(turn.pt);
    turn = null;
    tooltipTimer = setTimeout(() => { tooltipEl.hidden = true; }, 1500);
    return;
  }
  if (!buttonDown) return;
  buttonDown = false;
  clearTimeout(longPress);
  sendMouse('up', panelPoint(e, dragWin));
  if (e.pointerType === 'touch') {
    // No hover after a finger lifts: the tooltip stays a moment, then goes.
    tooltipTimer = setTimeout(() => { tooltipEl.hidden = true; }, 1500);
    return;
  }
  const win = windowAt(e.clientX, e.clientY);
  if (win) hover(panelPoint(e, win));
  else offPanel();
};
panelEl.addEventListener('pointerup', release);
panelEl.addEventListener('pointercancel', release);
panelEl.addEventListener('pointerleave', () => { if (!buttonDown) tooltipEl.hidden = true; });

// The panel's small icons carry no text: each gets the name its tooltip
// gives, for screen readers, and answers the keyboard as a click.
export async function labelIcons() {
  for (const l of store.layout.windows) {
    for (const g of l.gauges) {
      if (g.w > 40 || g.h > 40) continue;
      const cx = g.x + g.w / 2;
      const cy = g.y + g.h / 2;
      const h = await (await fetch(`/api/hover?x=${cx}&y=${cy}`)).json();
      if (!h.tooltip || h.cursor !== 5) continue;
      const b = document.createElement('button');
      b.className = 'icon';
      b.setAttribute('aria-label', h.tooltip);
      Object.assign(b.style, { left: `${g.x - l.x}px`, top: `${g.y - l.y}px`, width: `${g.w}px`, height: `${g.h}px` });
      b.addEventListener('keydown', (e) => {
        if (e.key !== 'Enter' && e.key !== ' ') return;
        e.preventDefault();
        sendMouse('down', { x: cx, y: cy });
        sendMouse('up', { x: cx, y: cy });
      });
      store.windows.get(l.ident).el.append(b);
    }
  }
}
