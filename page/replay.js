// The replay bar: a flight tape played in the panel (`serve --replay`) is
// played, paused, sped up or slowed, scrubbed and looped from here. The
// host answers each command with the replay as it is then; the stream
// keeps it up to date in between.
import { $, command, showMessage } from './page.js';
import {
  MIN_LOOP, SPEEDS, loopPercent, markLoop, nearestSpeed, speedLabel, throttle, timeText,
} from './replay_time.js';
import { applyZoom } from './views.js';

const bar = $('replay');
const line = $('replay-line');
const speed = $('replay-speed');
const playButton = $('replay-play');

for (const s of SPEEDS) speed.add(new Option(speedLabel(s), String(s), false, s === 1));

let current = null;  // the replay as last heard of
let dragging = false;
let seeking = 0;  // seeks on their way: the stream's time lags behind them

async function send(c) {
  const answer = await command({ op: 'replay', ...c });
  if (answer && answer.replay) showReplay(answer.replay);
  return answer;
}

// The time line follows the host again once the last seek is answered.
async function seek(t) {
  seeking++;
  let answer = null;
  try {
    answer = await command({ op: 'replay', seek: t });
  } catch (e) {
    console.error(e);
  }
  seeking--;
  if (answer && answer.replay) showReplay(answer.replay);
}

// About ten a second while dragging: each seek plays the tape forward on
// the host, or loads the panel again to go back.
const dragSeek = throttle(seek, 100);

// The replay's state (a state's "replay"), or undefined when the panel
// flies: the bar shows and the flying controls go, or the other way.
export function showReplay(r) {
  const was = document.body.classList.contains('replaying');
  document.body.classList.toggle('replaying', Boolean(r));
  // The tape opens and closes the windows; the host takes no window commands.
  for (const b of document.querySelectorAll('#bar-windows button')) b.disabled = Boolean(r);
  if (was !== Boolean(r)) applyZoom();
  if (!r) return;
  current = r;
  playButton.textContent = r.playing ? 'Pause' : 'Play';
  playButton.setAttribute('aria-pressed', String(r.playing));
  playButton.title = r.playing ? 'pause the tape (space)' : r.ended ? 'play the tape again (space)' : 'play the tape (space)';
  if (document.activeElement !== speed) speed.value = String(nearestSpeed(r.speed));
  line.max = String(r.duration);
  if (!dragging && !seeking) {
    line.value = String(r.time);
    $('replay-time').textContent = timeText(r.time, r.duration);
  }
  const span = loopPercent(r.loop, r.duration);
  const band = $('replay-loop');
  band.hidden = !span;
  if (span) Object.assign(band.style, { left: `${span.left}%`, width: `${span.width}%` });
  $('replay-clear').disabled = !r.loop;
  $('replay-tape').textContent = r.tape;
  $('replay-tape').title = `the tape played: ${r.tape}`;
  $('replay-note-tape').textContent = r.tape;
  $('replay-torn').textContent = r.torn;
  $('replay-torn').hidden = !r.torn;
}

function playOrPause() {
  if (current) send({ play: !current.playing });
}

function mark(which) {
  if (!current) return;
  const loop = markLoop(which, current.time, current.loop, current.duration);
  if (!loop) {
    showMessage(`A loop needs ${MIN_LOOP} s at least: mark its ends further apart`);
    return;
  }
  send({ loop });
}

playButton.onclick = playOrPause;
speed.onchange = () => send({ speed: Number(speed.value) });
$('replay-mark-start').onclick = () => mark('start');
$('replay-mark-end').onclick = () => mark('end');
$('replay-clear').onclick = () => send({ loop: null });

// Dragged (or moved by its keys), the time line seeks as it goes, and once
// more where it is let go.
line.addEventListener('input', () => {
  dragging = true;
  const t = Number(line.value);
  $('replay-time').textContent = timeText(t, current ? current.duration : 0);
  dragSeek.call(t);
});
line.addEventListener('change', () => {
  dragging = false;
  dragSeek.last(Number(line.value));
});

// The bar's height comes off the panel's: wrapped onto two lines on a
// phone, or a torn tape's message, the panel is fitted again.
new ResizeObserver(() => applyZoom()).observe(bar);

// Space plays and pauses, the arrows skip five seconds, where no field
// takes the keys.
document.addEventListener('keydown', (e) => {
  if (!current || !document.body.classList.contains('replaying')) return;
  const t = e.target;
  if (t && (t.tagName === 'INPUT' || t.tagName === 'TEXTAREA' || t.tagName === 'SELECT' || t.tagName === 'BUTTON')) return;
  if (e.key === ' ') playOrPause();
  else if (e.key === 'ArrowLeft' || e.key === 'ArrowRight') seek(current.time + (e.key === 'ArrowLeft' ? -5 : 5));
  else return;
  e.preventDefault();
});
