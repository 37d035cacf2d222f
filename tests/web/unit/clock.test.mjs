import { test } from 'node:test';
import assert from 'node:assert/strict';
import { bestOffset, latency, median, sample } from '../../../page/clock.js';

test('a round trip gives the host clock minus the page clock, assuming equal legs', () => {
  // The host is 90 s ahead; the request took 10 ms there and 30 ms back.
  const s = sample(1000, 1000 + 10 + 90000, 1040);
  assert.equal(s.trip, 40);
  assert.equal(s.offset, 90000 - 10);  // wrong by half the legs' difference
});

test('the shortest trip is trusted, and unusable samples are passed over', () => {
  const samples = [
    { offset: 500, trip: 120 },  // delayed on its way back
    { offset: -3, trip: 2 },
    { offset: 40, trip: 15 },
    { offset: NaN, trip: 1 },
    { offset: 7, trip: -1 },  // the page's clock went back
  ];
  assert.equal(bestOffset(samples), -3);
  assert.equal(bestOffset([]), null);
  assert.equal(bestOffset([{ offset: NaN, trip: 0 }]), null);
});

test('latency counts from the update by the host clock to the drawing by the page clock', () => {
  // A tablet 61 s behind the host: a frame stamped at host 200000 drawn at
  // page 139030 took 30 ms.
  assert.equal(latency(200000, 139030, 61000), 30);
});

test('median of odd and even counts, unsorted, and of nothing', () => {
  const cases = [
    [[5], 5],
    [[30, 10, 20], 20],
    [[40, 10, 30, 20], 25],
    [[], null],
  ];
  for (const [values, want] of cases) assert.equal(median(values), want, JSON.stringify(values));
});
