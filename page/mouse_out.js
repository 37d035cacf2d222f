// The pilot's mouse actions on their way to the host, and the frames'
// word that they were handled.
import { postJson } from './page.js';
import { stats } from './store.js';
import { takeAcknowledged } from './stream.js';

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

export function clickAt(pt) {
  sendMouse('down', pt);
  sendMouse('up', pt);
}
