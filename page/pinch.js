// Two fingers zooming the workshop view: the panel point between them
// stays between them, as far as the scroll bars allow, and the zoom stays
// within what the zoom control offers.

const mid = (a, b) => ({ x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 });
const apart = (a, b) => Math.hypot(a.x - b.x, a.y - b.y);
const clamp = (v, lo, hi) => Math.max(lo, Math.min(hi, v));

// Where the gesture starts: two finger points (relative to the scrolled
// box's corner), the zoom and the scroll offset then.
export function pinchStart(a, b, zoom, scroll) {
  const m = mid(a, b);
  return {
    distance: Math.max(apart(a, b), 1),
    zoom,
    // The panel point under the fingers' middle, in unscaled pixels.
    anchor: { x: (scroll.x + m.x) / zoom, y: (scroll.y + m.y) / zoom },
  };
}

// The fingers moved to `a` and `b`: the zoom, within `range` ({min, max}),
// and the scroll offset that keeps the anchor between them, within what a
// `content` ({w, h}, unscaled) at that zoom in a `view` ({w, h}) can scroll.
export function pinchTo(start, a, b, range, content, view) {
  const zoom = clamp(start.zoom * (apart(a, b) / start.distance), range.min, range.max);
  const m = mid(a, b);
  const scroll = {
    x: clamp(start.anchor.x * zoom - m.x, 0, Math.max(0, content.w * zoom - view.w)),
    y: clamp(start.anchor.y * zoom - m.y, 0, Math.max(0, content.h * zoom - view.h)),
  };
  return { zoom, scroll };
}

// The zoom control's choices as a range: its fixed zooms and, on a small
// page, its "fit" below them.
export function zoomRange(choices, fit) {
  const all = [...choices, fit].filter(Number.isFinite);
  return { min: Math.min(...all), max: Math.max(...all) };
}
