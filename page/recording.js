// A flight tape recorded from the page: at the start the host loads the
// panel afresh (so that the tape plays back exactly) and records every call
// into the gauges until it is stopped; the last tape comes from /api/tape.
import { $, command } from './page.js';
import { clockText } from './replay_time.js';

let recording = false;

function recordButtonText(r) {
  return r.on ? `● Stop ${clockText(r.seconds)}` : 'Record';
}

export function showRecording(r) {
  if (!r) return;
  recording = r.on;
  const button = $('record');
  button.textContent = recordButtonText(r);
  button.setAttribute('aria-pressed', String(r.on));
  button.classList.toggle('recording', r.on);
  // serve --tape records every flight already.
  button.disabled = Boolean(r.to);
  button.title = r.to
    ? `the host records every flight to ${r.to}`
    : 'record a flight tape of what is flown from now on (the panel is loaded afresh)';
  $('tape-download').hidden = r.on || !r.ready;
}

$('record').onclick = () => command({ op: 'record', [recording ? 'stop' : 'start']: true });
