// Knobs, for fingers: a pair of click areas side by side in one gauge, the
// left one turning down (cursor 2) and the right one up (cursor 1), as the
// gauges draw their knobs' halves (touching, or a pixel or two apart or
// over each other as the gauges' scaling rounds them). A finger turns a knob by a circular drag
// round its centre: one click on a half for each DETENT_DEG of turn, the
// same key events as clicks.

export const DETENT_DEG = 30;

// The knobs among the mouse records of /api/areas: each with its box, its
// centre and its two halves, in panel pixels.
export function knobsIn(gauges) {
  const found = [];
  for (const g of gauges) {
    const clicks = g.records.filter((r) => r.kind === 'click' && r.box);
    for (const down of clicks.filter((r) => r.cursor === 2)) {
      const up = clicks.find((r) => r.cursor === 1 && Math.abs(r.box.y - down.box.y) < 0.5
        && Math.abs(r.box.h - down.box.h) < 0.5 && Math.abs(down.box.x + down.box.w - r.box.x) <= 2);
      if (!up) continue;
      const box = { x: down.box.x, y: down.box.y, w: up.box.x + up.box.w - down.box.x, h: down.box.h };
      found.push({ box, centre: { x: box.x + box.w / 2, y: box.y + box.h / 2 }, down: down.box, up: up.box });
    }
  }
  return found;
}

// A finger gone round from `from` to `to` degrees (page angles: clockwise
// is positive, as the page's y axis points down): how many detents it
// turned (positive: up) and the angle the next turn counts from. The
// shorter way round: a finger cannot cross half a turn between two moves.
export function detents(from, to) {
  let delta = to - from;
  delta -= 360 * Math.round(delta / 360);
  const clicks = Math.trunc(delta / DETENT_DEG);
  return { clicks, angle: from + clicks * DETENT_DEG };
}
