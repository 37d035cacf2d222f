// A finger is broader than a mouse and a panel fitted to a phone is small:
// a tap that lands just off every click area goes to the nearest one, if it
// is within reach (about 4.5 mm, measured on the screen).

export const REACH_PX = 17;  // CSS pixels on the screen

// The click areas of /api/areas, in panel pixels, with their windows.
export function clickBoxes(gauges) {
  const out = [];
  for (const g of gauges) {
    for (const r of g.records) {
      if (r.kind === 'click' && r.box && r.box.w > 0 && r.box.h > 0) out.push({ window: g.window, box: r.box });
    }
  }
  return out;
}

const inBox = (b, p) => p.x >= b.x && p.x < b.x + b.w && p.y >= b.y && p.y < b.y + b.h;

// The point of a box nearest to `p`, kept a little inside its far edges
// (the host tests them as half-open).
function nearestPoint(b, p) {
  return {
    x: Math.max(b.x, Math.min(p.x, b.x + b.w - 0.5)),
    y: Math.max(b.y, Math.min(p.y, b.y + b.h - 0.5)),
  };
}

// Where a tap at `p` (panel pixels, in window `window`) goes: null when it
// is on a click area already or no area of its window is within `reach`
// panel pixels; else the nearest point of the nearest area.
export function snapTap(areas, window, p, reach) {
  const mine = areas.filter((a) => a.window === window);
  if (mine.some((a) => inBox(a.box, p))) return null;
  let best = null;
  let bestDistance = reach;
  for (const a of mine) {
    const q = nearestPoint(a.box, p);
    const d = Math.hypot(q.x - p.x, q.y - p.y);
    if (d <= bestDistance) {
      best = q;
      bestDistance = d;
    }
  }
  return best;
}
