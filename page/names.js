// The host's names for its tokens, key events and failure keys (the
// "vocabulary" of GET /api/layout): the page looks numbers up by name
// rather than keeping its own.

// Lookups by exact name; undefined for a name the host does not know (or
// no vocabulary at all). The first of two entries of one name wins.
export function words(vocabulary) {
  const v = vocabulary || {};
  const index = (entries, field) => {
    const m = new Map();
    for (const e of Array.isArray(entries) ? entries : []) if (e && !m.has(e.name)) m.set(e.name, e[field]);
    return m;
  };
  const tokens = index(v.tokens, 'token');
  const keys = index(v.keys, 'id');
  const failures = index(v.failures, 'key');
  return { token: (name) => tokens.get(name), key: (name) => keys.get(name), failure: (name) => failures.get(name) };
}

// A token's value in the state's list; undefined when it is not there.
export function tokenValue(tokens, token) {
  if (token === undefined || !Array.isArray(tokens)) return undefined;
  const t = tokens.find((x) => x.token === token);
  return t ? t.value : undefined;
}
