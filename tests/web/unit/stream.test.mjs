import { test } from 'node:test';
import assert from 'node:assert/strict';
import { eventsToShow, mergeState, parseFrame, takeAcknowledged } from '../../../page/stream.js';

test('parseFrame refuses what is not a frame', () => {
  for (const text of ['', 'not json', 'null', '[]', '42', '"text"', '{}', '{"time":"1.5"}', '{"time":null}'])
    assert.throws(() => parseFrame(text), undefined, JSON.stringify(text));
});

test('parseFrame gives empty members for those the host leaves out', () => {
  const f = parseFrame('{"time":2.5,"patches":[]}');
  assert.deepEqual(f, { time: 2.5, at: null, key: false, patches: [], windows: [], events: [], messages: [], acks: {}, state: null });
});

test('parseFrame keeps the host clock of the update only when it is a number', () => {
  assert.equal(parseFrame('{"time":1,"at":1765000000123.5}').at, 1765000000123.5);
  for (const at of ['"5"', 'null', '[]', '{}']) assert.equal(parseFrame(`{"time":1,"at":${at}}`).at, null, at);
});

test('parseFrame keeps a key frame and its members', () => {
  const text = JSON.stringify({
    time: 1, key: true, windows: [{ ident: 0, visible: true }], acks: { abc: 7 },
    events: [{ time: 1, id: '0x102C1', value: 0 }], messages: ['hello'], state: { paused: false },
  });
  const f = parseFrame(text);
  assert.equal(f.key, true);
  assert.deepEqual(f.windows, [{ ident: 0, visible: true }]);
  assert.deepEqual(f.acks, { abc: 7 });
  assert.equal(f.events.length, 1);
  assert.deepEqual(f.messages, ['hello']);
  assert.deepEqual(f.state, { paused: false });
});

test('parseFrame drops members of the wrong kind rather than failing the frame', () => {
  const f = parseFrame(JSON.stringify({ time: 0, key: 'yes', patches: {}, windows: 3, acks: [1], state: [1, 2] }));
  assert.equal(f.key, false);
  assert.deepEqual([f.patches, f.windows, f.acks, f.state], [[], [], {}, null]);
  assert.equal(parseFrame('{"time":0,"state":null}').state, null);
});

// The host's side: the top-level entries that differ from what it sent.
function changes(sent, now) {
  const out = {};
  for (const [k, v] of Object.entries(now)) if (JSON.stringify(sent[k]) !== JSON.stringify(v)) out[k] = v;
  return out;
}

test('mergeState follows the host through key frames and changes', () => {
  const states = [
    { time: 0, paused: false, demo: { running: false, time: 0, length: 90 }, tokens: [{ token: 558, value: 0.1 }] },
    { time: 0.2, paused: false, demo: { running: true, time: 0, length: 90 }, tokens: [{ token: 558, value: 0.1 }] },
    { time: 0.4, paused: true, demo: { running: true, time: 0.2, length: 90 }, tokens: [{ token: 558, value: 0.3 }] },
    // an entry whose nested members go: it is replaced whole, not merged
    { time: 0.4, paused: true, demo: { running: false }, tokens: [] },
  ];
  let page = mergeState({}, states[0], true);
  let sent = states[0];
  assert.deepEqual(page, states[0]);
  for (const next of states.slice(1)) {
    page = mergeState(page, changes(sent, next), false);
    sent = next;
    assert.deepEqual(page, next);
  }
  // A later key frame is the whole document: entries it lacks go.
  assert.deepEqual(mergeState(page, { time: 9 }, true), { time: 9 });
});

test('mergeState leaves the previous state as it was', () => {
  const before = { time: 1, demo: { running: false } };
  const copy = structuredClone(before);
  const after = mergeState(before, { demo: { running: true } }, false);
  assert.deepEqual(before, copy);
  assert.notEqual(after, before);
  const key = { time: 2 };
  assert.notEqual(mergeState(before, key, true), key, 'a key frame\'s document is copied, not kept');
});

test('mergeState without an update keeps the state', () => {
  const s = { time: 1 };
  for (const key of [false, true]) {
    assert.equal(mergeState(s, null, key), s);
    assert.equal(mergeState(s, undefined, key), s);
  }
});

test('eventsToShow takes the state\'s list once, then the frames\' new events', () => {
  const e = (id) => ({ time: 0, id, value: 0 });
  const steps = [
    // a first frame whose state has no events yet: its own events go out
    [{ state: { time: 0 }, events: [e('a')] }, false, ['a'], false],
    [{ state: null, events: [e('b')] }, false, ['b'], false],
    // the first state with the list: it already holds this frame's new one
    [{ state: { events: [e('a'), e('b'), e('c')] }, events: [e('c')] }, false, ['a', 'b', 'c'], true],
    [{ state: null, events: [e('d')] }, true, ['d'], true],
    // a later key frame does not list them again
    [{ state: { events: [e('a'), e('b'), e('c'), e('d')] }, events: [] }, true, [], true],
  ];
  for (const [frame, loaded, ids, after] of steps) {
    const shown = eventsToShow(frame, loaded);
    assert.deepEqual(shown.events.map((x) => x.id), ids);
    assert.equal(shown.loaded, after);
  }
});

test('takeAcknowledged settles every click up to the acknowledged id', () => {
  const pending = new Map([[1, 100], [3, 110], [4, 120], [9, 130]]);
  assert.deepEqual(takeAcknowledged(pending, 4, 150), [50, 40, 30]);
  assert.deepEqual([...pending.keys()], [9]);
  assert.deepEqual(takeAcknowledged(pending, 4, 200), [], 'an acknowledgement again settles nothing more');
  assert.deepEqual(takeAcknowledged(pending, 8, 200), []);
  assert.deepEqual(takeAcknowledged(pending, 9, 200), [70]);
  assert.equal(pending.size, 0);
});
