// What a second screen beside the simulator needs of the page itself: a
// fullscreen button, the screen kept awake while the panel shows (where the
// browser offers it: on localhost and HTTPS pages), a note while the
// connection is lost, and the frame rate and latency the page gets.
import { hostOffset, latency, median, pageNow } from './clock.js';
import { $ } from './page.js';
import { stats } from './store.js';

const fullscreen = $('fullscreen');
if (document.fullscreenEnabled) {
  fullscreen.hidden = false;
  fullscreen.onclick = () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(() => {});
  };
  document.addEventListener('fullscreenchange', () => {
    fullscreen.setAttribute('aria-pressed', String(Boolean(document.fullscreenElement)));
  });
}

// The browser lets the lock go whenever the page is hidden: taken again when
// it shows.
let wakeLock = null;
async function keepAwake() {
  if (!('wakeLock' in navigator) || document.visibilityState !== 'visible' || wakeLock) return;
  try {
    wakeLock = await navigator.wakeLock.request('screen');
    wakeLock.addEventListener('release', () => { wakeLock = null; });
  } catch { /* refused (battery saver, or not a secure page) */ }
}
document.addEventListener('visibilitychange', keepAwake);
keepAwake();

export function connectionLost(lost) {
  $('link-note').hidden = !lost;
}

// Frames drawn in the last two seconds: when, and their latencies (key
// frames, drawn for a joiner, have none).
const WINDOW_MS = 2000;
const drawn = [];
export function frameDrawn(at, key) {
  const now = pageNow();
  const offset = hostOffset();
  drawn.push({ now, latency: at !== null && !key && offset !== null ? latency(at, now, offset) : null });
  forget(now);
}
function forget(now) {
  while (drawn.length && drawn[0].now < now - WINDOW_MS) drawn.shift();
}
function showRate() {
  forget(pageNow());
  const fps = `${(drawn.length / (WINDOW_MS / 1000)).toFixed(0)} fps`;
  const ms = median(drawn.filter((d) => d.latency !== null).map((d) => d.latency));
  stats.latency = ms;
  // Below zero only by the offset's own error (a millisecond or two).
  $('frame-rate').textContent = ms === null ? fps : `${fps} · ${Math.max(0, Math.round(ms))} ms`;
}
setInterval(showRate, 1000);
