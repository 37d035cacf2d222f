import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  MIN_LOOP, SPEEDS, clockText, loopPercent, markLoop, nearestSpeed, speedLabel, throttle, timeText,
} from '../../../page/replay_time.js';

test('times read as m:ss.s, rounded to the tenth, with no 60 seconds', () => {
  const cases = [
    [0, '0:00.0'], [0.04, '0:00.0'], [0.05, '0:00.1'], [5.25, '0:05.3'], [59.94, '0:59.9'], [59.96, '1:00.0'],
    [61.5, '1:01.5'], [152, '2:32.0'], [600, '10:00.0'], [3725.4, '62:05.4'],
    [-3, '0:00.0'], [NaN, '0:00.0'], [Infinity, '0:00.0'], [undefined, '0:00.0'],
  ];
  for (const [s, want] of cases) assert.equal(clockText(s), want, String(s));
  assert.equal(timeText(7.95, 8.0), '0:08.0 / 0:08.0');
  assert.equal(timeText(1.23, 152.4), '0:01.2 / 2:32.4');
});

test('the speeds run from a quarter to eight times, as the host takes them', () => {
  assert.deepEqual(SPEEDS.map(speedLabel), ['1/4×', '1/2×', '1×', '2×', '4×', '8×']);
  for (const s of SPEEDS) assert.equal(nearestSpeed(s), s);
  // A speed set by a script shows as the nearest step, by ratio.
  const cases = [[3, 4], [2.8, 2], [0.3, 0.25], [0.4, 0.5], [6, 8], [100, 8], [0.01, 0.25], [0, 1], [NaN, 1]];
  for (const [s, want] of cases) assert.equal(nearestSpeed(s), want, String(s));
});

test('a mark sets its end of the loop and keeps the other where it still fits', () => {
  const duration = 60;
  const cases = [
    // which, time, loop before, loop after
    ['start', 10, null, { from: 10, to: 60 }],
    ['end', 20, null, { from: 0, to: 20 }],
    ['start', 10, { from: 5, to: 30 }, { from: 10, to: 30 }],
    ['end', 20, { from: 5, to: 30 }, { from: 5, to: 20 }],
    // The start marked past the end: the loop runs to the tape's end.
    ['start', 40, { from: 5, to: 30 }, { from: 40, to: 60 }],
    // The end marked before the start: the loop runs from the tape's start.
    ['end', 3, { from: 5, to: 30 }, { from: 0, to: 3 }],
    // A time past the tape is its end.
    ['end', 75, { from: 5, to: 30 }, { from: 5, to: 60 }],
  ];
  for (const [which, time, loop, want] of cases)
    assert.deepEqual(markLoop(which, time, loop, duration), want, `${which} at ${time} with ${JSON.stringify(loop)}`);
});

test('a mark that leaves too short a span makes no loop', () => {
  const cases = [
    ['start', 60, null],  // at the very end
    ['end', 0, null],  // at the very start
    ['end', 5 + MIN_LOOP / 2, { from: 5, to: 30 }],
    ['start', 30 - MIN_LOOP / 2, { from: 5, to: 30 }],
  ];
  for (const [which, time, loop] of cases) assert.equal(markLoop(which, time, loop, 60), null, `${which} at ${time}`);
  assert.deepEqual(markLoop('end', 5 + MIN_LOOP, { from: 5, to: 30 }, 60), { from: 5, to: 5 + MIN_LOOP });
});

test('the loop is drawn in percent of the time line, inside it', () => {
  assert.deepEqual(loopPercent({ from: 15, to: 45 }, 60), { left: 25, width: 50 });
  assert.deepEqual(loopPercent({ from: 30, to: 90 }, 60), { left: 50, width: 50 });
  assert.equal(loopPercent(null, 60), null);
  assert.equal(loopPercent({ from: 0, to: 1 }, 0), null);
});

// A clock and timers the test moves by hand.
function fakeClock() {
  let t = 0;
  let timers = [];
  let nextId = 1;
  return {
    now: () => t,
    setTimeout: (f, ms) => {
      timers.push({ id: nextId, at: t + ms, f });
      return nextId++;
    },
    clearTimeout: (id) => { timers = timers.filter((x) => x.id !== id); },
    advance(ms) {
      const until = t + ms;
      for (;;) {
        timers.sort((a, b) => a.at - b.at);
        const due = timers[0];
        if (!due || due.at > until) break;
        timers.shift();
        t = due.at;
        due.f();
      }
      t = until;
    },
    pending: () => timers.length,
  };
}

test('seeks while dragging go out at most every 100 ms, the latest one each time', () => {
  const clock = fakeClock();
  const sent = [];
  const seek = throttle((v) => sent.push([clock.now(), v]), 100, clock);
  // A drag with a move every 16 ms for a second.
  for (let i = 0; i <= 60; i++) {
    seek.call(i);
    clock.advance(16);
  }
  assert.deepEqual(sent[0], [0, 0], 'the first goes at once');
  for (let i = 1; i < sent.length; i++) assert.ok(sent[i][0] - sent[i - 1][0] >= 100, `${JSON.stringify(sent)}`);
  assert.ok(sent.length >= 9 && sent.length <= 11, `about ten a second (${sent.length})`);
  for (let i = 1; i < sent.length; i++) {
    // Each is the newest value before its time: moves came every 16 ms.
    assert.equal(sent[i][1], Math.ceil(sent[i][0] / 16) - 1, JSON.stringify(sent[i]));
  }
  clock.advance(200);
  assert.equal(sent[sent.length - 1][1], 60, 'the drag\'s latest value goes out in the end');
});

test('the release sends its value at once, in place of a waiting one, and nothing after', () => {
  const clock = fakeClock();
  const sent = [];
  const seek = throttle((v) => sent.push(v), 100, clock);
  seek.call(1);
  clock.advance(10);
  seek.call(2);  // waits for 100 ms
  assert.equal(clock.pending(), 1);
  seek.last(3);
  assert.deepEqual(sent, [1, 3]);
  assert.equal(clock.pending(), 0);
  clock.advance(500);
  assert.deepEqual(sent, [1, 3], 'the waiting value is dropped');
  // A release with nothing waiting is sent too, and a drag right after it
  // waits its turn.
  seek.last(4);
  seek.call(5);
  assert.deepEqual(sent, [1, 3, 4]);
  clock.advance(100);
  assert.deepEqual(sent, [1, 3, 4, 5]);
});
