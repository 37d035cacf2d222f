// The page's words for the host's numbers and records, apart from the page.

// A token's value: whole and large values without decimals, the rest to
// four significant digits. The host sends a NaN or an infinity as null.
export const valueText = (v) =>
  v === null ? 'nan/inf' : Math.abs(v) >= 1000 || Number.isInteger(v) ? v.toFixed(0) : v.toPrecision(4);

// A coordinate or size in the authoring overlay: drawn units are often
// fractional, a tenth is enough to place them.
export const coord = (v) => (typeof v === 'number' ? (Number.isInteger(v) ? String(v) : v.toFixed(1)) : String(v));

export const frameStatus = (time, frames) => `t=${time.toFixed(2)} s  frames ${frames}`;

export const eventTime = (t) => `${t.toFixed(2)} s`;

export const demoText = (d) => (d.running ? `flying ${d.time.toFixed(0)}/${d.length.toFixed(0)} s` : 'parked');

export const failureTitle = (f) =>
  f.gauges && f.gauges.length ? `failure key ${f.key}: ${f.gauges.join(', ')}` : `failure key ${f.key}`;

// What flies the aircraft, its live feed's figures and what went wrong.
export function dynamicsText(d) {
  let text = d.name;
  if (d.feed) text += ` · ${d.feed.packets_per_second.toFixed(0)} packets/s · ${d.feed.ignored} ignored`;
  if (!d.ok && d.message) text += ` · ${d.message}`;
  return text;
}

// A start the aircraft cannot make says why, in the host's words, for as
// long as the pilot keeps trying; empty otherwise.
export function checklistText(s) {
  const missing = s.start && s.start.attempted && !s.engine_running ? s.start.missing || [] : [];
  return missing.length ? `Engine will not start: ${missing.join(', ')}` : '';
}

export const controlsText = (c) =>
  `stick ${c.elevator.toFixed(2)} ${c.aileron.toFixed(2)} · rudder ${c.rudder.toFixed(2)} · ` +
  `trim ${c.trim.toFixed(2)} · throttle ${c.throttle.toFixed(2)}`;

// The records under the pointer (GET /api/hover) for gauge authors, and
// the records to pick out in the overlay; null off every gauge.
export function inspectText(h) {
  if (!h.gauge) return null;
  const box = (b) => `${coord(b.x)},${coord(b.y)} ${coord(b.w)}x${coord(b.h)}${b.whole ? ' (whole gauge)' : ''}`;
  const lines = [`${h.gauge}  at ${coord(h.gx)},${coord(h.gy)} (drawn units)`];
  const hot = [];
  if (h.click) {
    lines.push(`click area #${h.click.record}: box ${box(h.click.box)} cursor ${h.click.cursor} flags ${h.click.flags}`);
    hot.push(h.click.record);
  } else {
    lines.push('no click area');
  }
  if (h.tip) {
    lines.push(`tooltip #${h.tip.record} (parent #${h.tip.parent_record}, box ${box(h.tip.box)})`);
    lines.push(`  text: ${h.tip.text}`);
    (h.tip.args || []).forEach((a, i) =>
      lines.push(`  arg ${i + 1}: token ${a.token} -> ${'text' in a ? JSON.stringify(a.text) : a.result}`));
    hot.push(h.tip.parent_record);
  } else {
    lines.push('no tooltip');
  }
  return { text: lines.join('\n'), hot };
}
