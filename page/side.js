// The model's state on the page: the bar's and the workshop side panel's
// figures, the tokens, failures, windows and key events, and the side
// panel's own commands.
import {
  checklistText, demoText, dynamicsText, eventTime, failureTitle, valueText,
} from './value_text.js';
import { $, command, span } from './page.js';
import { showRecording } from './recording.js';
import { showReplay } from './replay.js';
import { applyZoom } from './views.js';

export function addEvents(events) {
  const list = $('events');
  for (const e of events) {
    const li = document.createElement('li');
    li.append(span('t', eventTime(e.time)), e.name || e.id, ` ${e.value}`);
    if (e.name) li.append(span('num', e.id));
    list.prepend(li);
  }
  while (list.children.length > 40) list.lastChild.remove();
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
    row.q.textContent = 'quantity' in t ? valueText(t.quantity) : valueText(t.value);
    row.rawValue.textContent = valueText(t.value);
    row.model.textContent = t.overridden ? `model ${valueText(t.model)}` : '';
    row.tr.classList.toggle('overridden', t.overridden);
  }
}

// Drawn anew only when they change: a box being clicked is not replaced.
let failureSignature = '';
function renderFailures(failures) {
  const sig = JSON.stringify(failures);
  if (sig === failureSignature) return;
  failureSignature = sig;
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
    label.title = failureTitle(f);
    box.append(label);
  }
}

function renderWindows(list) {
  const box = $('windows');
  if (box.children.length !== list.length) {
    box.replaceChildren();
    for (const w of list) {
      const b = document.createElement('button');
      b.textContent = `${w.title} (${w.ident})`;
      b.onclick = () => command({ op: 'window', ident: w.ident, action: 'toggle' });
      box.append(b);
    }
  }
  list.forEach((w, i) => { box.children[i].classList.toggle('open', w.visible); });
}

function showDynamics(d) {
  const el = $('fdm');
  el.textContent = dynamicsText(d);
  el.title = d.note;
  el.classList.toggle('problem', !d.ok);
}

// The whole state as the frames leave it; an entry not (yet) in it leaves
// what shows it as it is.
export function showState(s) {
  const has = (name) => s[name] !== undefined;
  showReplay(s.replay);
  showRecording(s.recording);
  if (has('dynamics')) showDynamics(s.dynamics);
  if (has('paused')) $('play').textContent = s.paused ? 'Play' : 'Pause';
  if (has('time')) $('sim-time').textContent = s.time.toFixed(1);
  if (has('demo')) $('demo-state').textContent = demoText(s.demo);
  if (has('engine_running')) $('engine-state').textContent = s.engine_running ? 'running' : 'stopped';
  const checklist = $('checklist');
  checklist.textContent = checklistText(s);
  checklist.hidden = checklist.textContent === '';
  if (has('metric')) $('metric').checked = s.metric;
  if (has('scenario_done')) $('scenario-state').textContent = s.scenario_error || (s.scenario_done ? '' : 'playing…');
  if (has('tokens')) renderTokens(s.tokens);
  if (has('failures')) renderFailures(s.failures);
  if (has('windows')) renderWindows(s.windows);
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
