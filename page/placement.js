// Where the windows go, in the host's panel pixels: the pilot view packs the
// main window and the open others side by side (none covers another) and
// fits them to the page; the workshop view shows the panel file's layout at
// a chosen zoom.

export const TITLE_BAR = 24;  // panel pixels, as style.css's default
export const GAP = 10;
// On a touch screen a title bar (and its ×) is at least this tall on
// screen, about 9 mm: in panel pixels that grows as the zoom shrinks.
export const FINGER_PX = 36;

// A floating window's place with the window, title bar included, kept
// inside `main` (the top left corner wins when it is too big).
export function keepInside(main, w, x, y, bar = TITLE_BAR) {
  return {
    x: Math.max(main.x, Math.min(x, main.x + main.w - w.w)),
    y: Math.max(main.y + bar, Math.min(y, main.y + main.h - w.h)),
  };
}

// The rectangle that holds the main window and the others at their places
// (title bars included).
function union(main, others, places, bar) {
  let x0 = main.x;
  let y0 = main.y;
  let x1 = main.x + main.w;
  let y1 = main.y + main.h;
  others.forEach((w, i) => {
    const p = places[i];
    x0 = Math.min(x0, p.x);
    y0 = Math.min(y0, p.y - bar);
    x1 = Math.max(x1, p.x + w.w);
    y1 = Math.max(y1, p.y + w.h);
  });
  return { x: x0, y: y0, w: x1 - x0, h: y1 - y0 };
}

// The others in columns to the right of the main window, each column as
// tall as the main window (or the tallest other).
function beside(main, others, bar) {
  const top = main.y + bar;
  const height = Math.max(main.h, ...others.map((w) => w.h + bar));
  let x = main.x + main.w + GAP;
  let y = top;
  let column = 0;
  const places = others.map((w) => {
    if (y > top && y + w.h > main.y + height) {
      x += column + GAP;
      y = top;
      column = 0;
    }
    const place = { x, y };
    y += w.h + GAP + bar;
    column = Math.max(column, w.w);
    return place;
  });
  return { places, bounds: union(main, others, places, bar) };
}

// The others in rows under the main window, each row as wide as the main
// window (or the widest other).
function below(main, others, bar) {
  const width = Math.max(main.w, ...others.map((w) => w.w));
  let x = main.x;
  let y = main.y + main.h + GAP + bar;
  let row = 0;
  const places = others.map((w) => {
    if (x > main.x && x + w.w > main.x + width) {
      x = main.x;
      y += row + GAP + bar;
      row = 0;
    }
    const place = { x, y };
    x += w.w + GAP;
    row = Math.max(row, w.h);
    return place;
  });
  return { places, bounds: union(main, others, places, bar) };
}

// The pilot view: the main window and the open `others` packed beside it
// (a landscape page) or under it (a portrait one), whichever shows them
// larger, fitted to the page and centred. One place per window of `others`.
// `finger`: title bars at least FINGER_PX tall on screen (a touch screen),
// which, as they take room, a few rounds of packing settle; the bar height
// chosen is in `bar`.
export function packPilot(main, others, width, height, finger = false) {
  let bar = TITLE_BAR;
  let best = null;
  for (let round = 0; round < (finger && others.length ? 4 : 1); round++) {
    best = null;
    for (const arrangement of others.length ? [beside(main, others, bar), below(main, others, bar)] : [beside(main, [], bar)]) {
      const fit = pilotFit(arrangement.bounds, width, height);
      if (!best || fit.zoom > best.zoom + 1e-9) best = { ...fit, ...arrangement, bar };
    }
    if (!finger || best.zoom * bar >= FINGER_PX - 0.5) break;
    bar = FINGER_PX / best.zoom;
  }
  return best;
}

// A window dragged by its title bar: page pixels are panel pixels times
// the zoom; it stays inside `area` (the packed windows' rectangle).
export const dragged = (area, w, from, dx, dy, zoom, bar = TITLE_BAR) => keepInside(area, w, from.x + dx / zoom, from.y + dy / zoom, bar);

// A rectangle (the main window, or the packed windows) as large as the page
// allows, centred.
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
