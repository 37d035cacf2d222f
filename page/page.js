// Small helpers the whole page uses: its elements, the host's
// JSON API and the messages shown to the pilot.
import { stats } from './store.js';

export const $ = (id) => document.getElementById(id);

export function span(cls, text) {
  const el = document.createElement('span');
  el.className = cls;
  el.textContent = text;
  return el;
}

// The host takes JSON bodies only.
export const postJson = (path, body) =>
  fetch(path, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });

let toastTimer = null;
export function showMessage(text) {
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

// What a command changes comes back with the next frames.
export async function command(c) {
  const r = await postJson('/api/command', c);
  const body = await r.json();
  if (!r.ok) showMessage(`error: ${body.error}`);
  return body;
}
