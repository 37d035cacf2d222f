// The frame stream's data, apart from the page: what one event of
// /api/frames holds, and the model's state the frames keep up to date.

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const list = (v) => (Array.isArray(v) ? v : []);

// One frame from the text of an event. Members the host leaves out when
// they are empty come back empty, so that callers need no checks; a state
// that is not an object is dropped rather than merged.
export function parseFrame(text) {
  const f = JSON.parse(text);
  if (!isObject(f)) throw new Error('a frame is a JSON object');
  if (typeof f.time !== 'number') throw new Error('a frame has a time');
  return {
    time: f.time,
    at: typeof f.at === 'number' && Number.isFinite(f.at) ? f.at : null,
    key: f.key === true,
    patches: list(f.patches),
    windows: list(f.windows),
    events: list(f.events),
    messages: list(f.messages),
    acks: isObject(f.acks) ? f.acks : {},
    state: isObject(f.state) ? f.state : null,
  };
}

// The state after a frame: a key frame's is the whole document; any other
// frame's holds the top-level entries that changed, each one whole. The
// previous state is left as it was.
export function mergeState(state, update, key) {
  if (!update) return state;
  return key ? { ...update } : { ...state, ...update };
}

// The key events a frame adds to the page's list. The first state that
// lists them gives the whole list (it already holds that frame's new ones);
// after that only each frame's new ones, even from a later key frame.
export function eventsToShow(frame, loaded) {
  if (!loaded && frame.state && Array.isArray(frame.state.events)) return { events: frame.state.events, loaded: true };
  return { events: frame.events, loaded };
}

// The clicks a frame's acknowledgement covers: the host handles a page's
// mouse actions in the order of their ids, so every id up to `ack` is done.
// Removes them from `pending` (id -> time sent) and gives their latencies.
export function takeAcknowledged(pending, ack, now) {
  const latencies = [];
  for (const [id, sent] of pending) {
    if (id <= ack) {
      latencies.push(now - sent);
      pending.delete(id);
    }
  }
  return latencies;
}
