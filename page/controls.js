// Flying the aircraft with the keyboard and a gamepad. The host keeps the
// controls; the page keeps them as it last set them, to step from.
import { controlsText } from './value_text.js';
import { flyingKey, padControls } from './flying.js';
import { $, postJson } from './page.js';
import { stats, store } from './store.js';
import { tokenValue } from './names.js';

let flight = { elevator: 0, aileron: 0, rudder: 0, trim: 0, throttle: 0.1, gearDown: true };
let synced = false;

// The stick's axes come from the host once, when the page starts; then
// the page's keys and pad move them. The throttle and the gear lever
// follow their tokens always: the panel's levers move them too.
export function syncControls(s) {
  if (!synced && s.controls) {
    flight = { ...flight, ...s.controls };
    synced = true;
  }
  const throttle = tokenValue(s.tokens, store.words.token('throttle lever'));
  if (throttle !== undefined) flight.throttle = throttle;
  const gear = tokenValue(s.tokens, store.words.token('gear lever'));
  if (gear !== undefined) flight.gearDown = gear > 0;
  $('controls-now').textContent = controlsText(flight);
}

function sendControls() {
  stats.controls = { elevator: flight.elevator, aileron: flight.aileron, rudder: flight.rudder, trim: flight.trim };
  postJson('/api/command', { op: 'controls', ...stats.controls });
}

function sendKey({ name, value }) {
  const id = store.words.key(name);
  if (id === undefined) {
    console.error(`the host names no key event "${name}"`);
    return;
  }
  postJson('/api/command', { op: 'key', id, value });
}

document.addEventListener('keydown', (e) => {
  // A tape flies the panel: nothing to steer.
  if (store.state.replay) return;
  const t = e.target;
  if (t && (t.tagName === 'INPUT' || t.tagName === 'TEXTAREA' || t.tagName === 'SELECT')) return;
  const done = flyingKey(e.key, flight);
  if (!done) return;
  flight = done.controls;
  if (done.sendControls) sendControls();
  if (done.keyEvent) sendKey(done.keyEvent);
  e.preventDefault();
});

$('keys-toggle').onclick = () => { $('keys-help').hidden = !$('keys-help').hidden; };

// The pad is read 20 times a second; only changes of the stick and rudder
// are sent.
let padLast = '';
function pollGamepad() {
  const pad = [...(navigator.getGamepads ? navigator.getGamepads() : [])].find((p) => p && p.connected);
  const read = pad && !store.state.replay && padControls(pad.axes, flight);
  if (read) {
    flight = read.controls;
    const sig = `${flight.elevator},${flight.aileron},${flight.rudder}`;
    if (sig !== padLast) {
      padLast = sig;
      sendControls();
    }
    if (read.keyEvent) sendKey(read.keyEvent);
  }
  setTimeout(pollGamepad, 50);
}
window.addEventListener('gamepadconnected', () => { padLast = ''; });
pollGamepad();
