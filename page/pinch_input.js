// Two fingers on the panel: in the workshop view they zoom it and scroll it
// (the zoom control shows the zoom they leave); in the pilot view, fitted to
// the page, they do nothing. Either way the panel gets no press from them.
import { $ } from './page.js';
import { cancelTouch } from './panel_input.js';
import { pinchStart, pinchTo, zoomRange } from './pinch.js';
import { store } from './store.js';
import { workshopFit } from './placement.js';

const wrap = $('panel-wrap');
const zoomEl = $('zoom');
const fingers = new Map();  // pointer id -> its point, relative to the wrap
let gesture = null;  // set from the second finger until the last lifts

const at = (e) => {
  const r = wrap.getBoundingClientRect();
  return { x: e.clientX - r.left, y: e.clientY - r.top };
};

// A zoom the control does not list gets an entry of its own.
function showZoom(zoom) {
  let own = zoomEl.querySelector('option.pinched');
  if (!own) {
    own = document.createElement('option');
    own.className = 'pinched';
    zoomEl.append(own);
  }
  own.value = String(zoom);
  own.textContent = `${Math.round(zoom * 100)}%`;
  zoomEl.value = own.value;
}

function begin() {
  cancelTouch();
  const [a, b] = [...fingers.values()];
  gesture = { workshop: store.view === 'workshop' && store.layout };
  if (!gesture.workshop) return;
  const fixed = [...zoomEl.options].filter((o) => !o.classList.contains('pinched')).map((o) => Number(o.value));
  gesture.range = zoomRange(fixed, workshopFit('fit', wrap.clientWidth, store.layout.width).zoom);
  gesture.start = pinchStart(a, b, store.zoom, { x: wrap.scrollLeft, y: wrap.scrollTop });
}

function follow() {
  const [a, b] = [...fingers.values()];
  const content = { w: store.layout.width, h: store.layout.height };
  const r = pinchTo(gesture.start, a, b, gesture.range, content, { w: wrap.clientWidth, h: wrap.clientHeight });
  if (Math.abs(r.zoom - store.zoom) > 1e-4) {
    showZoom(r.zoom);
    zoomEl.dispatchEvent(new Event('change'));
  }
  wrap.scrollLeft = r.scroll.x;
  wrap.scrollTop = r.scroll.y;
}

// Seen before the panel's own handlers, which never hear of a pinch.
wrap.addEventListener('pointerdown', (e) => {
  if (e.pointerType !== 'touch') return;
  fingers.set(e.pointerId, at(e));
  if (!gesture && fingers.size < 2) return;
  e.stopPropagation();
  e.preventDefault();
  if (fingers.size === 2) begin();
}, true);
wrap.addEventListener('pointermove', (e) => {
  if (!fingers.has(e.pointerId)) return;
  fingers.set(e.pointerId, at(e));
  if (!gesture) return;
  e.stopPropagation();
  if (gesture.workshop && fingers.size === 2) follow();
}, true);
const lift = (e) => {
  if (!fingers.delete(e.pointerId) || !gesture) return;
  e.stopPropagation();
  // One finger left: it starts nothing until it lifts too.
  if (fingers.size === 0) gesture = null;
  else if (gesture.workshop && fingers.size === 2) begin();
};
wrap.addEventListener('pointerup', lift, true);
wrap.addEventListener('pointercancel', lift, true);
