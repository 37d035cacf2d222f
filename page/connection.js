// The host's frame stream: pictures of what changed on the panel, window
// changes, acknowledged mouse actions, key events, messages and the
// model's state, drawn strictly in order.
import { syncControls } from './controls.js';
import { frameStatus } from './value_text.js';
import { overlayOn, refreshOverlay } from './overlay.js';
import { $, showMessage } from './page.js';
import { acknowledge, mouseClient, refreshKnobs } from './panel_input.js';
import { showReloadNote } from './reload_note.js';
import { connectionLost, frameDrawn } from './screen.js';
import { addEvents, showState } from './side.js';
import { stats, store } from './store.js';
import { eventsToShow, mergeState, parseFrame } from './stream.js';
import { applyZoom } from './views.js';
import { setWindowVisible } from './windows.js';

async function decodePatch(p) {
  const bytes = Uint8Array.from(atob(p.png), (c) => c.charCodeAt(0));
  const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
  return { p, bitmap };
}

let frameChain = Promise.resolve();
let eventsLoaded = false;

// The patches of one frame are decoded together and then drawn at once,
// so that nothing flickers.
function onFrame(frame) {
  frameChain = frameChain.then(async () => {
    const decoded = await Promise.all(frame.patches.map(decodePatch));
    for (const w of frame.windows) setWindowVisible(w.ident, w.visible);
    if (frame.windows.length) {
      applyZoom();
      refreshKnobs();
    }
    for (const { p, bitmap } of decoded) {
      const w = store.windows.get(p.window);
      if (w) w.ctx.drawImage(bitmap, p.x - w.x, p.y - w.y);
      bitmap.close();
    }
    stats.frames++;
    frameDrawn(frame.at, frame.key);
    stats.patches += decoded.length;
    stats.lastFrameTime = frame.time;
    const ack = frame.acks[mouseClient];
    if (ack) acknowledge(ack);
    const shown = eventsToShow(frame, eventsLoaded);
    eventsLoaded = shown.loaded;
    if (shown.events.length) addEvents(shown.events);
    for (const m of frame.messages) showMessage(m);
    if (frame.windows.length && overlayOn()) refreshOverlay();
    $('status').textContent = frameStatus(frame.time, stats.frames);
    // Last: an entry the page cannot show costs the frame nothing else.
    if (frame.state) {
      store.state = stats.state = mergeState(store.state, frame.state, frame.key);
      showState(store.state);
      syncControls(store.state);
      showReloadNote(store.state.reload);
    }
  }).catch((e) => console.error(e));
}

// The host sends something at least every second; silence for longer than
// this means the connection is gone, even when the socket does not say so
// (a laptop asleep, a Wi-Fi out of reach).
const SILENCE_MS = 8000;

export function connect() {
  const source = new EventSource('/api/frames');
  let heard = performance.now();
  const watchdog = setInterval(() => {
    if (performance.now() - heard < SILENCE_MS) return;
    clearInterval(watchdog);
    source.close();
    stats.connected = false;
    connectionLost(true);
    connect();
  }, 1000);
  source.addEventListener('alive', () => { heard = performance.now(); });
  source.onopen = () => {
    stats.connected = true;
    connectionLost(false);
  };
  source.onmessage = (e) => {
    heard = performance.now();
    let frame;
    try {
      frame = parseFrame(e.data);
    } catch (err) {
      console.error(err);
      return;
    }
    onFrame(frame);
  };
  source.onerror = () => {
    stats.connected = false;
    connectionLost(true);
    $('status').textContent = 'disconnected, retrying…';
    // The browser retries a dropped stream by itself, but not one the host
    // refused (it serves a limited number at once).
    // A device the desktop revoked is sent back to pairing.
    if (source.readyState === EventSource.CLOSED) {
      clearInterval(watchdog);
      fetch('/api/state', { method: 'HEAD' }).then((r) => {
        if (r.status === 401) location.replace('/pair');
        else setTimeout(connect, 3000);
      }, () => setTimeout(connect, 3000));
    }
  };
}
