// The replay bar's figures, apart from the page: times as the pilot reads
// them, the speeds offered, the loop span the two marks make and the
// thinning of seeks while the time line is dragged.

// Seconds as m:ss.s, to the tenth; nothing sensible shows as 0:00.0.
export function clockText(seconds) {
  const tenths = Number.isFinite(seconds) && seconds > 0 ? Math.round(seconds * 10) : 0;
  const minutes = Math.floor(tenths / 600);
  const rest = (tenths % 600) / 10;
  return `${minutes}:${rest < 10 ? '0' : ''}${rest.toFixed(1)}`;
}

export const timeText = (time, duration) => `${clockText(time)} / ${clockText(duration)}`;

// The host takes 0.25 to 8.
export const SPEEDS = [0.25, 0.5, 1, 2, 4, 8];

export const speedLabel = (s) => (s < 1 ? `1/${Math.round(1 / s)}×` : `${s}×`);

// The offered speed nearest to the host's (a script may set any), by
// ratio: 3 is nearer 4 than 2.
export function nearestSpeed(s) {
  if (!(s > 0)) return 1;
  return SPEEDS.reduce((a, b) => (Math.abs(Math.log(b / s)) < Math.abs(Math.log(a / s)) ? b : a));
}

// Shorter than this the host would loop over next to nothing (it wants
// one update, 1/18 s, at least).
export const MIN_LOOP = 0.1;

// The loop after "mark start" or "mark end" (`which`) at `time`: the
// other end stays where it was when it still lies on the right side of
// the new mark, else it goes to the tape's start or end. Null when the
// span would be too short to play.
export function markLoop(which, time, loop, duration) {
  const t = Math.min(Math.max(time, 0), duration);
  const span = which === 'start'
    ? { from: t, to: loop && loop.to > t ? loop.to : duration }
    : { from: loop && loop.from < t ? loop.from : 0, to: t };
  return span.to - span.from >= MIN_LOOP - 1e-9 ? span : null;
}

// Where the loop lies on the time line, in percent of its length; null
// without one (or without a length).
export function loopPercent(loop, duration) {
  if (!loop || !(duration > 0)) return null;
  const pc = (s) => Math.min(Math.max(s / duration, 0), 1) * 100;
  return { left: pc(loop.from), width: pc(loop.to) - pc(loop.from) };
}

// A value sent at most once every `ms`: one that comes sooner waits, and
// only the latest waiting one goes when the time is up. `last(v)` sends v
// now, in place of any waiting one (the drag's end). The clock and timer
// are the page's unless given.
export function throttle(send, ms, clock = {}) {
  const now = clock.now || (() => performance.now());
  const later = clock.setTimeout || setTimeout;
  const cancel = clock.clearTimeout || clearTimeout;
  let sentAt = -Infinity;
  let timer = null;
  let waiting;
  const go = (v) => {
    sentAt = now();
    send(v);
  };
  return {
    call(v) {
      waiting = v;
      if (timer !== null) return;
      const wait = sentAt + ms - now();
      if (wait <= 0) {
        go(v);
        return;
      }
      timer = later(() => {
        timer = null;
        go(waiting);
      }, wait);
    },
    last(v) {
      if (timer !== null) cancel(timer);
      timer = null;
      go(v);
    },
  };
}
