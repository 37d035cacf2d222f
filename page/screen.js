// What a second screen beside the simulator needs of the page itself: a
// fullscreen button, the screen kept awake while the panel shows (where the
// browser offers it: on localhost and HTTPS pages), a note while the
// connection is lost, and the frame rate the page gets.
import { $ } from './page.js';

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

// Frames drawn in the last two seconds, per second.
const drawn = [];
export function frameDrawn(now = performance.now()) {
  drawn.push(now);
  while (drawn.length && drawn[0] < now - 2000) drawn.shift();
}
function showRate() {
  const now = performance.now();
  while (drawn.length && drawn[0] < now - 2000) drawn.shift();
  $('frame-rate').textContent = `${(drawn.length / 2).toFixed(0)} fps`;
}
setInterval(showRate, 1000);
