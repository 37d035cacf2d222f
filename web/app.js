// The panel page: draws the frames the host streams, sends the mouse to it,
// shows tooltips and cursors. Two views: the pilot's (the panel fitted to
// the window, the other windows floating over it) and the workshop's (the
// panel file's layout, the authoring overlay and the aircraft panel).
'use strict';

const $ = (id) => document.getElementById(id);
const panelEl = $('panel');
const overlayEl = $('overlay');
const tooltipEl = $('tooltip');
const inspectEl = $('inspect');

// Cursor codes of the gauges' click areas, as CSS cursors.
const CURSORS = { '-1': 'default', 1: 'n-resize', 2: 's-resize', 5: 'pointer' };
const cssCursor = (code) => CURSORS[code] || 'default';

// What the tests (and curious authors) can read.
const stats = window.panelStats = {
  frames: 0, patches: 0, latencies: [], lastAck: 0, lastFrameTime: 0, windows: {}, messages: [], connected: false,
};

let layout = null;
// ident -> {el, canvas, ctx, x, y, w, h, title, float}: x, y where the panel
// file puts the window (the host's coordinates), float where the pilot view
// shows it.
const windows = new Map();
let mainWin = null;  // the window the pilot view fits to the page
let zoom = 1;

// ---------------------------------------------------------------------------
// Frames

async function decodePatch(p) {
  const bytes = Uint8Array.from(atob(p.png), (c) => c.charCodeAt(0));
  const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
  return { p, bitmap };
}

function setWindowVisible(ident, visible) {
  const w = windows.get(ident);
  if (!w) return;
  w.el.classList.toggle('closed', !visible);
  if (w.barButton) w.barButton.setAttribute('aria-pressed', String(visible));
  if (visible && !stats.windows[ident]) raise(w);
  stats.windows[ident] = visible;
}

const pendingClicks = new Map();  // mouse action id -> time sent
let frameChain = Promise.resolve();

function onFrame(frame) {
  // Frames are drawn strictly in order; the patches of one frame are decoded
  // together and then drawn at once, so that nothing flickers.
  frameChain = frameChain.then(async () => {
    const decoded = await Promise.all((frame.patches || []).map(decodePatch));
    if (frame.windows) for (const w of frame.windows) setWindowVisible(w.ident, w.visible);
    for (const { p, bitmap } of decoded) {
      const w = windows.get(p.window);
      if (w) w.ctx.drawImage(bitmap, p.x - w.x, p.y - w.y);
      bitmap.close();
    }
    stats.frames++;
    stats.patches += decoded.length;
    stats.lastFrameTime = frame.time;
    const ack = frame.acks && frame.acks[mouseClient];
    if (ack) {
      stats.lastAck = ack;
      const now = performance.now();
      for (const [id, t0] of pendingClicks) {
        if (id <= ack) {
          stats.latencies.push(now - t0);
          pendingClicks.delete(id);
        }
      }
    }
    if (frame.events) addEvents(frame.events);
    if (frame.messages) for (const m of frame.messages) showMessage(m);
    if (frame.windows && overlayOn()) refreshOverlay();
    $('status').textContent = `t=${frame.time.toFixed(2)} s  frames ${stats.frames}`;
  }).catch((e) => console.error(e));
}

function connect() {
  const source = new EventSource('/api/frames');
  source.onopen = () => { stats.connected = true; };
  source.onmessage = (e) => onFrame(JSON.parse(e.data));
  source.onerror = () => {
    stats.connected = false;
    $('status').textContent = 'disconnected, retrying…';
    // The browser retries a dropped stream by itself, but not one the host
    // refused (it serves a limited number at once).
    if (source.readyState === EventSource.CLOSED) setTimeout(connect, 3000);
  };
}

// The host takes JSON bodies only.
const postJson = (path, body) =>
  fetch(path, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });

// ---------------------------------------------------------------------------
// Mouse

// The window drawn at a page point (the topmost, as the browser stacks
// them), or null off every window and on a window's title bar.
function windowAt(cx, cy) {
  const el = document.elementFromPoint(cx, cy);
  if (!el || el.closest('.titlebar')) return null;
  const w = el.closest('#panel .window');
  return w ? windows.get(Number(w.dataset.ident)) : null;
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
const mouseClient = Math.random().toString(36).slice(2);
let nextMouseId = 1;
let moveInFlight = false;
let pendingMove = null;

function post(action, pt) {
  const id = nextMouseId++;
  if (action === 'down') pendingClicks.set(id, performance.now());
  return postJson('/api/mouse', { action, x: pt.x, y: pt.y, id, client: mouseClient }).catch((e) => console.error(e));
}

function sendMouse(action, pt) {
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

function showHover(h) {
  panelEl.style.cursor = cssCursor(h.cursor);
  panelEl.dataset.cursor = h.cursor;
  if (h.tooltip && !buttonDown) {
    tooltipEl.textContent = h.tooltip;
    tooltipEl.style.left = `${lastClient.x + 14}px`;
    tooltipEl.style.top = `${lastClient.y + 18}px`;
    tooltipEl.hidden = false;
  } else {
    tooltipEl.hidden = true;
  }
  if (overlayOn()) inspect(h);
}

function offPanel() {
  hoverNext = null;
  tooltipEl.hidden = true;
  panelEl.style.cursor = 'default';
}

panelEl.addEventListener('pointerdown', (e) => {
  if (e.button !== 0 || !layout) return;
  const win = windowAt(e.clientX, e.clientY);
  if (!win) return;
  e.preventDefault();
  panelEl.setPointerCapture(e.pointerId);
  buttonDown = true;
  dragWin = win;
  raise(win);
  tooltipEl.hidden = true;
  sendMouse('down', panelPoint(e, win));
});
panelEl.addEventListener('pointermove', (e) => {
  if (!layout) return;
  lastClient = { x: e.clientX, y: e.clientY };
  if (buttonDown) {
    sendMouse('move', panelPoint(e, dragWin));
    return;
  }
  const win = windowAt(e.clientX, e.clientY);
  if (win) hover(panelPoint(e, win));
  else offPanel();
});
const release = (e) => {
  if (!buttonDown) return;
  buttonDown = false;
  sendMouse('up', panelPoint(e, dragWin));
  const win = windowAt(e.clientX, e.clientY);
  if (win) hover(panelPoint(e, win));
  else offPanel();
};
panelEl.addEventListener('pointerup', release);
panelEl.addEventListener('pointercancel', release);
panelEl.addEventListener('pointerleave', () => { if (!buttonDown) tooltipEl.hidden = true; });

// ---------------------------------------------------------------------------
// Authoring overlay

// Outlines are drawn where the panel file puts the windows: the workshop
// view's layout.
const overlayOn = () => view === 'workshop' && $('overlay-toggle').checked;
const SVG = 'http://www.w3.org/2000/svg';

async function refreshOverlay() {
  const areas = await (await fetch('/api/areas')).json();
  overlayEl.replaceChildren();
  for (const g of areas) {
    for (const r of g.records) {
      if (!r.box || (r.kind === 'parent' && !r.tooltip)) continue;
      const rect = document.createElementNS(SVG, 'rect');
      rect.setAttribute('x', r.box.x);
      rect.setAttribute('y', r.box.y);
      rect.setAttribute('width', r.box.w);
      rect.setAttribute('height', r.box.h);
      rect.setAttribute('class', r.kind === 'click' ? `click c${[1, 2, 5].includes(r.cursor) ? r.cursor : 'x'}` : 'tooltip');
      rect.dataset.gauge = g.gauge;
      rect.dataset.record = r.record;
      const title = document.createElementNS(SVG, 'title');
      title.textContent = `${g.gauge} #${r.record} ${r.kind}`;
      rect.appendChild(title);
      overlayEl.appendChild(rect);
    }
  }
}

function inspect(h) {
  for (const el of overlayEl.querySelectorAll('.hot')) el.classList.remove('hot');
  if (!h.gauge) {
    inspectEl.hidden = true;
    return;
  }
  const box = (b) => `${fmt(b.x)},${fmt(b.y)} ${fmt(b.w)}x${fmt(b.h)}${b.whole ? ' (whole gauge)' : ''}`;
  const lines = [`${h.gauge}  at ${fmt(h.gx)},${fmt(h.gy)} (drawn units)`];
  if (h.click) {
    lines.push(`click area #${h.click.record}: box ${box(h.click.box)} cursor ${h.click.cursor} flags ${h.click.flags}`);
    hot(h.gauge, h.click.record);
  } else {
    lines.push('no click area');
  }
  if (h.tip) {
    lines.push(`tooltip #${h.tip.record} (parent #${h.tip.parent_record}, box ${box(h.tip.box)})`);
    lines.push(`  text: ${h.tip.text}`);
    h.tip.args.forEach((a, i) => lines.push(`  arg ${i + 1}: token ${a.token} -> ${'text' in a ? JSON.stringify(a.text) : a.result}`));
    hot(h.gauge, h.tip.parent_record);
  } else {
    lines.push('no tooltip');
  }
  inspectEl.textContent = lines.join('\n');
  inspectEl.hidden = false;
}

function hot(gauge, record) {
  for (const el of overlayEl.querySelectorAll('rect'))
    if (el.dataset.gauge === gauge && Number(el.dataset.record) === record) el.classList.add('hot');
}

const fmt = (v) => (typeof v === 'number' ? (Number.isInteger(v) ? String(v) : v.toFixed(1)) : String(v));

// An <svg> does not honour the hidden attribute: its display does.
function showOverlay() {
  overlayEl.style.display = overlayOn() ? '' : 'none';
  if (overlayOn()) refreshOverlay();
  else inspectEl.hidden = true;
}
$('overlay-toggle').addEventListener('change', showOverlay);

// ---------------------------------------------------------------------------
// Side panel: the aircraft model

async function command(c) {
  const r = await postJson('/api/command', c);
  const body = await r.json();
  if (!r.ok) showMessage(`error: ${body.error}`);
  refreshState();
  return body;
}

function addEvents(events) {
  const list = $('events');
  for (const e of events) {
    const li = document.createElement('li');
    li.append(span('t', `${e.time.toFixed(2)} s`), e.name || e.id, ` ${e.value}`);
    if (e.name) li.append(span('num', e.id));
    list.prepend(li);
  }
  while (list.children.length > 40) list.lastChild.remove();
}

let toastTimer = null;
function showMessage(text) {
  stats.messages.push(text);
  const t = $('toast');
  t.textContent = text;
  t.hidden = false;
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => { t.hidden = true; }, 4000);
  const li = document.createElement('li');
  li.textContent = text;
  $('messages').prepend(li);
}

function span(cls, text) {
  const el = document.createElement('span');
  el.className = cls;
  el.textContent = text;
  return el;
}

const tokenRows = new Map();

// Each token by its name with its value in its unit; the raw value (what
// the gauges read, and what Set takes) and, while overridden, the model's.
function renderTokens(tokens) {
  const body = $('tokens').tBodies[0];
  for (const t of tokens) {
    let row = tokenRows.get(t.token);
    if (!row) {
      const tr = body.insertRow();
      const name = tr.insertCell();
      name.className = 'name';
      if (t.name) name.append(t.name, ' ');
      name.append(span('num', String(t.token)));
      const value = tr.insertCell();
      value.className = 'value';
      const q = span('q', '');
      value.append(q);
      if (t.unit) value.append(' ', span('unit', t.unit));
      const raw = tr.insertCell();
      raw.className = 'raw';
      const rawValue = span('num', '');
      const model = document.createElement('small');
      raw.append(rawValue, model);
      const act = tr.insertCell();
      const input = document.createElement('input');
      input.placeholder = 'value';
      const set = document.createElement('button');
      set.textContent = 'Set';
      set.onclick = () => command({ op: 'set', token: t.token, value: input.value.trim() });
      input.onkeydown = (e) => { if (e.key === 'Enter') set.click(); };
      const rel = document.createElement('button');
      rel.textContent = 'Release';
      rel.onclick = () => command({ op: 'release', token: t.token });
      act.append(input, set, rel);
      row = { tr, q, rawValue, model };
      tokenRows.set(t.token, row);
    }
    row.q.textContent = 'quantity' in t ? fmtValue(t.quantity) : fmtValue(t.value);
    row.rawValue.textContent = fmtValue(t.value);
    row.model.textContent = t.overridden ? `model ${fmtValue(t.model)}` : '';
    row.tr.classList.toggle('overridden', t.overridden);
  }
}

const fmtValue = (v) =>
  v === null ? 'nan/inf' : Math.abs(v) >= 1000 || Number.isInteger(v) ? v.toFixed(0) : v.toPrecision(4);

function renderFailures(failures) {
  const box = $('failures');
  box.replaceChildren();
  for (const f of failures) {
    const label = document.createElement('label');
    const cb = document.createElement('input');
    cb.type = 'checkbox';
    cb.checked = f.failed;
    cb.onchange = () => command({ op: cb.checked ? 'fail' : 'repair', key: f.key });
    label.append(cb, ` ${f.name || `key ${f.key}`}`);
    if (f.name) label.append(span('num', String(f.key)));
    label.title = f.gauges.length ? `failure key ${f.key}: ${f.gauges.join(', ')}` : `failure key ${f.key}`;
    box.append(label);
  }
}

function renderWindows(list) {
  const box = $('windows');
  if (box.children.length === list.length) {
    list.forEach((w, i) => { box.children[i].classList.toggle('open', w.visible); });
    return;
  }
  box.replaceChildren();
  for (const w of list) {
    const b = document.createElement('button');
    b.textContent = `${w.title} (${w.ident})`;
    b.onclick = () => command({ op: 'window', ident: w.ident, action: 'toggle' });
    box.append(b);
  }
}

let failureSignature = '';
let eventsLoaded = false;

async function refreshState() {
  const s = await (await fetch('/api/state')).json();
  stats.state = s;
  showDynamics(s.dynamics);
  flight.fromState(s);
  $('play').textContent = s.paused ? 'Play' : 'Pause';
  $('sim-time').textContent = s.time.toFixed(1);
  $('demo-state').textContent = s.demo.running ? `flying ${s.demo.time.toFixed(0)}/${s.demo.length.toFixed(0)} s` : 'parked';
  $('engine-state').textContent = s.engine_running ? 'running' : 'stopped';
  showChecklist(s);
  $('metric').checked = s.metric;
  $('scenario-state').textContent = s.scenario_error || (s.scenario_done ? '' : 'playing…');
  renderTokens(s.tokens);
  const sig = JSON.stringify(s.failures);
  if (sig !== failureSignature) {
    failureSignature = sig;
    renderFailures(s.failures);
  }
  renderWindows(s.windows);
  if (!eventsLoaded) {
    eventsLoaded = true;
    addEvents(s.events);
  }
}

$('play').onclick = () => command({ op: $('play').textContent === 'Pause' ? 'pause' : 'play' });
$('step').onclick = () => command({ op: 'step' });
$('demo').onclick = () => command({ op: 'demo' });
$('preset').onclick = () => command({ op: 'engine_running' });
$('metric').onchange = () => command({ op: 'units', metric: $('metric').checked });
$('release-all').onclick = () => command({ op: 'release_all' });
$('key-send').onclick = () => command({ op: 'key', id: $('key-id').value.trim(), value: Number($('key-value').value) || 0 });
$('fail-add').onclick = () => command({ op: 'fail', key: $('fail-key').value.trim() });
$('scenario-play').onclick = () => command({ op: 'scenario', text: $('scenario').value });
$('side-toggle').onchange = () => {
  $('side').classList.toggle('hidden', !$('side-toggle').checked);
  applyZoom();
};

// A start the aircraft cannot make says why, in the host's words, for as
// long as the pilot keeps trying.
function showChecklist(s) {
  const el = $('checklist');
  const missing = s.start && s.start.attempted && !s.engine_running ? s.start.missing : [];
  el.hidden = missing.length === 0;
  el.textContent = missing.length ? `Engine will not start: ${missing.join(', ')}` : '';
}

// ---------------------------------------------------------------------------
// Views and windows

const VIEWS = ['pilot', 'workshop'];
const STORED_VIEW = 'orvane.view';
let view = 'pilot';

function chosenView() {
  const h = location.hash.slice(1);
  if (VIEWS.includes(h)) return h;
  try {
    const stored = localStorage.getItem(STORED_VIEW);
    if (VIEWS.includes(stored)) return stored;
  } catch { /* storage may be off */ }
  return 'pilot';
}

function setView(v) {
  view = v;
  document.body.dataset.view = v;
  for (const b of document.querySelectorAll('#view-switch button')) b.setAttribute('aria-pressed', String(b.dataset.view === v));
  if (location.hash !== `#${v}`) history.replaceState(null, '', `#${v}`);
  try {
    localStorage.setItem(STORED_VIEW, v);
  } catch { /* storage may be off */ }
  if (!layout) return;
  placeWindows();
  applyZoom();
  showOverlay();
}
for (const b of document.querySelectorAll('#view-switch button')) b.onclick = () => setView(b.dataset.view);
window.addEventListener('hashchange', () => {
  const h = location.hash.slice(1);
  if (VIEWS.includes(h) && h !== view) setView(h);
});

// The pilot view: the main window as large as the page allows, centred.
// The workshop view: the whole layout at the chosen zoom.
function applyZoom() {
  if (!layout) return;
  const wrap = $('panel-wrap');
  if (view === 'pilot') {
    const m = mainWin;
    zoom = Math.min(wrap.clientWidth / m.w, wrap.clientHeight / m.h);
    const ox = (wrap.clientWidth - m.w * zoom) / 2;
    const oy = (wrap.clientHeight - m.h * zoom) / 2;
    panelEl.style.transform = `translate(${ox}px, ${oy}px) scale(${zoom}) translate(${-m.x}px, ${-m.y}px)`;
  } else {
    const v = $('zoom').value;
    zoom = v === 'fit' ? Math.min(1, (wrap.clientWidth - 4) / layout.width) : Number(v);
    panelEl.style.transform = `scale(${zoom})`;
  }
  stats.zoom = zoom;
}
$('zoom').onchange = applyZoom;
window.addEventListener('resize', applyZoom);

const TITLE_BAR = 24;  // panel pixels, as in style.css
const GAP = 10;

// Where the other windows first float: along the top of the main window
// from its left, in the panel file's order, a row further down when one is
// full. The right-hand side, where the engine is started, stays clear as
// long as there is room.
function firstFloats() {
  const m = mainWin;
  let x = m.x;
  let y = m.y + TITLE_BAR;
  let rowHeight = 0;
  for (const w of windows.values()) {
    if (w === m) continue;
    if (x > m.x && x + w.w > m.x + m.w) {
      x = m.x;
      y += rowHeight + TITLE_BAR + GAP;
      rowHeight = 0;
    }
    w.float = keepInside(w, x, y);
    x += w.w + GAP;
    rowHeight = Math.max(rowHeight, w.h);
  }
}

function keepInside(w, x, y) {
  const m = mainWin;
  return {
    x: Math.max(m.x, Math.min(x, m.x + m.w - w.w)),
    y: Math.max(m.y + TITLE_BAR, Math.min(y, m.y + m.h - w.h)),
  };
}

function placeWindows() {
  for (const w of windows.values()) {
    const floating = view === 'pilot' && w !== mainWin;
    w.el.classList.toggle('floating', floating);
    const p = floating ? w.float : w;
    w.el.style.left = `${p.x}px`;
    w.el.style.top = `${p.y}px`;
  }
}

let topZ = 1;
function raise(w) {
  if (w !== mainWin) w.el.style.zIndex = String(++topZ);
}

// A floating window's title bar: dragged, it moves the window (the page's
// business only: the host keeps its own coordinates); its button closes it.
function titleBar(w) {
  const bar = document.createElement('div');
  bar.className = 'titlebar';
  const close = document.createElement('button');
  close.textContent = '×';
  close.title = `Close ${w.title}`;
  close.setAttribute('aria-label', `Close ${w.title}`);
  close.onclick = () => command({ op: 'window', ident: w.ident, action: 'close' });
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
    w.float = keepInside(w, from.x + (e.clientX - from.cx) / zoom, from.y + (e.clientY - from.cy) / zoom);
    placeWindows();
  });
  const end = (e) => {
    e.stopPropagation();
    from = null;
  };
  bar.addEventListener('pointerup', end);
  bar.addEventListener('pointercancel', end);
  return bar;
}

// The bar's buttons open and close the other windows, named.
function barButtons() {
  const box = $('bar-windows');
  for (const w of windows.values()) {
    if (w === mainWin) continue;
    const b = document.createElement('button');
    b.textContent = w.title;
    b.title = `Show or hide the ${w.title} window`;
    b.setAttribute('aria-label', `${w.title} window`);
    b.setAttribute('aria-pressed', 'false');
    b.onclick = () => command({ op: 'window', ident: w.ident, action: 'toggle' });
    w.barButton = b;
    box.append(b);
  }
}

// The panel's small icons carry no text: each gets the name its tooltip
// gives, for screen readers, and answers the keyboard as a click.
async function labelIcons() {
  for (const l of layout.windows) {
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
      windows.get(l.ident).el.append(b);
    }
  }
}

// ---------------------------------------------------------------------------
// What flies the aircraft, and flying it with the keyboard and a gamepad

function showDynamics(d) {
  if (!d) return;
  const el = $('fdm');
  let text = d.name;
  if (d.feed) text += ` · ${d.feed.packets_per_second.toFixed(0)} packets/s · ${d.feed.ignored} ignored`;
  if (!d.ok && d.message) text += ` · ${d.message}`;
  el.textContent = text;
  el.title = d.note;
  el.classList.toggle('problem', !d.ok);
}

const TOKEN_THROTTLE = 558, TOKEN_GEAR_LEVER = 331;
const KEY = { throttle: 0x1011C, flapsUp: 0x100DF, flapsDown: 0x100DE, gearUp: 0x1021F, gearDown: 0x10220 };

// The controls as the page last set them; the host keeps them.
const flight = {
  elevator: 0, aileron: 0, rudder: 0, trim: 0, throttle: 0.1, gearDown: true, synced: false,
  fromState(s) {
    if (!this.synced && s.controls) {
      Object.assign(this, s.controls);
      this.synced = true;
    }
    const token = (t) => (s.tokens.find((x) => x.token === t) || {}).value;
    if (token(TOKEN_THROTTLE) !== undefined) this.throttle = token(TOKEN_THROTTLE);
    if (token(TOKEN_GEAR_LEVER) !== undefined) this.gearDown = token(TOKEN_GEAR_LEVER) > 0;
    $('controls-now').textContent =
      `stick ${this.elevator.toFixed(2)} ${this.aileron.toFixed(2)} · rudder ${this.rudder.toFixed(2)} · ` +
      `trim ${this.trim.toFixed(2)} · throttle ${this.throttle.toFixed(2)}`;
  },
  send() {
    stats.controls = { elevator: this.elevator, aileron: this.aileron, rudder: this.rudder, trim: this.trim };
    postJson('/api/command', { op: 'controls', ...stats.controls });
  },
};
const clampUnit = (v) => Math.max(-1, Math.min(1, Math.round(v * 100) / 100));

function keyCommand(id, value) {
  postJson('/api/command', { op: 'key', id: `0x${id.toString(16)}`, value });
}

function setThrottle(v) {
  flight.throttle = Math.max(0, Math.min(1, v));
  keyCommand(KEY.throttle, Math.round(flight.throttle * 16383));
}

document.addEventListener('keydown', (e) => {
  const t = e.target;
  if (t && (t.tagName === 'INPUT' || t.tagName === 'TEXTAREA' || t.tagName === 'SELECT')) return;
  const stick = { ArrowUp: ['elevator', -0.05], ArrowDown: ['elevator', 0.05], ArrowLeft: ['aileron', -0.05],
    ArrowRight: ['aileron', 0.05], ',': ['rudder', -0.05], '.': ['rudder', 0.05], Home: ['trim', -0.02],
    End: ['trim', 0.02] };
  if (stick[e.key]) {
    const [axis, step] = stick[e.key];
    flight[axis] = clampUnit(flight[axis] + step);
    flight.send();
  } else if (e.key === '5' || e.key === 'Clear') {
    flight.elevator = flight.aileron = flight.rudder = 0;
    flight.send();
  } else if (e.key === 'PageUp') {
    setThrottle(flight.throttle + 0.05);
  } else if (e.key === 'PageDown') {
    setThrottle(flight.throttle - 0.05);
  } else if (e.key === '[') {
    keyCommand(KEY.flapsUp, 0);
  } else if (e.key === ']') {
    keyCommand(KEY.flapsDown, 0);
  } else if (e.key === 'g' || e.key === 'G') {
    flight.gearDown = !flight.gearDown;
    keyCommand(flight.gearDown ? KEY.gearDown : KEY.gearUp, 0);
  } else {
    return;
  }
  e.preventDefault();
});

$('keys-toggle').onclick = () => { $('keys-help').hidden = !$('keys-help').hidden; };

// A gamepad: left stick the stick, right stick sideways the rudder and
// forward and back the throttle. Only changes are sent.
let padLast = '';
function pollGamepad() {
  const pad = [...(navigator.getGamepads ? navigator.getGamepads() : [])].find((p) => p && p.connected);
  if (pad && pad.axes.length >= 2) {
    const dead = (v) => (Math.abs(v) < 0.05 ? 0 : v);
    flight.aileron = clampUnit(dead(pad.axes[0]));
    flight.elevator = clampUnit(dead(pad.axes[1]));  // pulled back: nose up
    if (pad.axes.length >= 4) flight.rudder = clampUnit(dead(pad.axes[2]));
    const sig = `${flight.elevator},${flight.aileron},${flight.rudder}`;
    if (sig !== padLast) {
      padLast = sig;
      flight.send();
    }
    if (pad.axes.length >= 4 && Math.abs(pad.axes[3]) > 0.2) setThrottle(flight.throttle - pad.axes[3] * 0.02);
  }
  setTimeout(pollGamepad, 50);
}
window.addEventListener('gamepadconnected', () => { padLast = ''; });
pollGamepad();

// ---------------------------------------------------------------------------

async function start() {
  setView(chosenView());
  layout = await (await fetch('/api/layout')).json();
  stats.layout = layout;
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
    windows.set(w.ident, win);
    if (!mainWin && w.visible) mainWin = win;
  }
  if (!mainWin) mainWin = windows.values().next().value;
  for (const w of windows.values()) if (w !== mainWin) w.el.append(titleBar(w));
  firstFloats();
  barButtons();
  setView(view);
  connect();
  refreshState();
  labelIcons().catch((e) => console.error(e));
  setInterval(refreshState, 500);
}

start();
