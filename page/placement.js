// Where the windows go, in the host's panel pixels: the pilot view fits the
// main window to the page and floats the others over it; the workshop view
// shows the panel file's layout at a chosen zoom.

export const TITLE_BAR = 24;  // as in style.css
export const GAP = 10;

// A floating window's place with the window, title bar included, kept
// inside the main one (the top left corner wins when it is too big).
export function keepInside(main, w, x, y) {
  return {
    x: Math.max(main.x, Math.min(x, main.x + main.w - w.w)),
    y: Math.max(main.y + TITLE_BAR, Math.min(y, main.y + main.h - w.h)),
  };
}

// Where the other windows first float: along the top of the main window
// from its left, in the panel file's order, a row further down when one is
// full. The right-hand side, where the engine is started, stays clear as
// long as there is room. One place per window of `others`, in its order.
export function firstFloats(main, others) {
  let x = main.x;
  let y = main.y + TITLE_BAR;
  let rowHeight = 0;
  return others.map((w) => {
    if (x > main.x && x + w.w > main.x + main.w) {
      x = main.x;
      y += rowHeight + TITLE_BAR + GAP;
      rowHeight = 0;
    }
    const place = keepInside(main, w, x, y);
    x += w.w + GAP;
    rowHeight = Math.max(rowHeight, w.h);
    return place;
  });
}

// A window dragged by its title bar: page pixels are panel pixels times
// the zoom.
export const dragged = (main, w, from, dx, dy, zoom) => keepInside(main, w, from.x + dx / zoom, from.y + dy / zoom);

// The pilot view: the main window as large as the page allows, centred.
export function pilotFit(main, width, height) {
  const zoom = Math.min(width / main.w, height / main.h);
  const ox = (width - main.w * zoom) / 2;
  const oy = (height - main.h * zoom) / 2;
  return { zoom, transform: `translate(${ox}px, ${oy}px) scale(${zoom}) translate(${-main.x}px, ${-main.y}px)` };
}

// The workshop view: the whole layout at the chosen zoom, "fit" being the
// page's width (less a scroll bar's slack) but never above 100%.
export function workshopFit(choice, width, layoutWidth) {
  const zoom = choice === 'fit' ? Math.min(1, (width - 4) / layoutWidth) : Number(choice);
  return { zoom, transform: `scale(${zoom})` };
}
