// How long a frame takes from the host's update to this screen. Frames say
// when their update was drawn by the host's clock ("at"); the page learns
// that clock's offset from its own by round trips to /api/clock, trusting
// the one with the shortest trip (its answer is the least delayed), as
// network time does. A tablet's clock may be minutes off; on one machine
// the offset comes out near zero.

// The page's wall clock in milliseconds: steady within the page's life.
export const pageNow = () => performance.timeOrigin + performance.now();

// One round trip: sent and answered by the page's clock, the host's clock
// in between. Gives {offset, trip}: host clock minus page clock.
export function sample(sent, hostNow, answered) {
  return { offset: hostNow - (sent + answered) / 2, trip: answered - sent };
}

// The offset of the shortest trip among `samples`, or null.
export function bestOffset(samples) {
  let best = null;
  for (const s of samples) if (Number.isFinite(s.offset) && s.trip >= 0 && (!best || s.trip < best.trip)) best = s;
  return best ? best.offset : null;
}

// A frame's latency: from its update on the host to `drawn` (page clock).
export const latency = (at, drawn, offset) => drawn + offset - at;

// The median of a list of numbers, or null when empty.
export function median(values) {
  if (!values.length) return null;
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

// The page's own: samples kept (the newest few, as clocks drift), measured
// at start and then every minute.
const KEPT = 8;
const samples = [];
let offset = null;

async function measure() {
  try {
    const sent = pageNow();
    const r = await fetch('/api/clock', { cache: 'no-store' });
    if (!r.ok) return;
    const body = await r.json();
    const answered = pageNow();
    if (typeof body.now !== 'number') return;
    samples.push(sample(sent, body.now, answered));
    if (samples.length > KEPT) samples.shift();
    offset = bestOffset(samples);
  } catch { /* the stream's own note says when the host is gone */ }
}

export async function startClock() {
  for (let i = 0; i < 4; i++) await measure();
  setInterval(measure, 60000);
}

// The host's clock minus the page's, once known; null before.
export const hostOffset = () => offset;
