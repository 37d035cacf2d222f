import { test } from 'node:test';
import assert from 'node:assert/strict';
import { tokenValue, words } from '../../../page/names.js';

// Shaped as GET /api/layout gives it.
const vocabulary = {
  tokens: [
    { token: 558, name: 'throttle lever', unit: 'fraction of travel', per_unit: 1, enumerated: false },
    { token: 331, name: 'gear lever', unit: '1 down, 0 up', per_unit: 1, enumerated: true },
    { token: 0, name: 'zero token', unit: '', per_unit: 1, enumerated: false },
  ],
  keys: [
    { id: '0x1011C', name: 'throttle set' }, { id: '0x100DF', name: 'flaps up' }, { id: '0x100DE', name: 'flaps down' },
    { id: '0x1021F', name: 'gear up' }, { id: '0x10220', name: 'gear down' }, { id: '0x99999', name: 'gear up' },
  ],
  failures: [{ key: 6, name: 'airspeed indicator' }],
};

test('words finds the page\'s names in the host\'s vocabulary', () => {
  const w = words(vocabulary);
  assert.equal(w.token('throttle lever'), 558);
  assert.equal(w.token('gear lever'), 331);
  assert.equal(w.token('zero token'), 0, 'a number that is falsy is still found');
  assert.deepEqual(['throttle set', 'flaps up', 'flaps down', 'gear down'].map(w.key), ['0x1011C', '0x100DF', '0x100DE', '0x10220']);
  assert.equal(w.key('gear up'), '0x1021F', 'the first of two entries of a name');
  assert.equal(w.failure('airspeed indicator'), 6);
});

test('words gives undefined for names, or vocabularies, it does not have', () => {
  const w = words(vocabulary);
  for (const name of ['Throttle lever', 'throttle', '', undefined, 'toString', '__proto__']) {
    assert.equal(w.token(name), undefined, String(name));
    assert.equal(w.key(name), undefined, String(name));
  }
  assert.equal(w.key('throttle lever'), undefined, 'tokens and keys are looked up apart');
  for (const v of [undefined, null, {}, { tokens: 'x', keys: null, failures: [null] }]) {
    const none = words(v);
    assert.equal(none.token('throttle lever'), undefined);
    assert.equal(none.key('throttle set'), undefined);
    assert.equal(none.failure('airspeed indicator'), undefined);
  }
});

test('tokenValue reads a token of the state\'s list', () => {
  const tokens = [{ token: 558, value: 0.25 }, { token: 331, value: 0 }, { token: 7, value: null }];
  const cases = [[558, 0.25], [331, 0], [7, null], [999, undefined], [undefined, undefined]];
  for (const [token, want] of cases) assert.equal(tokenValue(tokens, token), want, String(token));
  assert.equal(tokenValue(undefined, 558), undefined, 'a state without tokens yet');
});
