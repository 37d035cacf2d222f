// The authoring overlay: the click and tooltip areas of the open windows
// outlined, and the records under the pointer spelled out. Outlines are
// drawn where the panel file puts the windows: the workshop view's layout.
import { inspectText } from './value_text.js';
import { $ } from './page.js';
import { store } from './store.js';

const SVG = 'http://www.w3.org/2000/svg';
const overlayEl = $('overlay');
const inspectEl = $('inspect');

export const overlayOn = () => store.view === 'workshop' && $('overlay-toggle').checked;

export async function refreshOverlay() {
  const areas = await (await fetch('/api/areas')).json();
  overlayEl.replaceChildren();
  for (const g of areas) {
    for (const r of g.records) {
      if (!r.box || (r.kind === 'parent' && !r.tooltip)) continue;
      const rect = document.createElementNS(SVG, 'rect');
      rect.setAttribute('x', r.box.x);
      rect.setAttribute('y', r.box.y);
      rect.setAttribute('width', r.box.w);
      rect.setAttribute('height', r.box.h);
      rect.setAttribute('class', r.kind === 'click' ? `click c${[1, 2, 5].includes(r.cursor) ? r.cursor : 'x'}` : 'tooltip');
      rect.dataset.gauge = g.gauge;
      rect.dataset.record = r.record;
      const title = document.createElementNS(SVG, 'title');
      title.textContent = `${g.gauge} #${r.record} ${r.kind}`;
      rect.appendChild(title);
      overlayEl.appendChild(rect);
    }
  }
}

// The hover answer's records, beside the panel and picked out in it.
export function inspect(h) {
  for (const el of overlayEl.querySelectorAll('.hot')) el.classList.remove('hot');
  const found = inspectText(h);
  if (!found) {
    inspectEl.hidden = true;
    return;
  }
  for (const record of found.hot) hot(h.gauge, record);
  inspectEl.textContent = found.text;
  inspectEl.hidden = false;
}

function hot(gauge, record) {
  for (const el of overlayEl.querySelectorAll('rect'))
    if (el.dataset.gauge === gauge && Number(el.dataset.record) === record) el.classList.add('hot');
}

// An <svg> does not honour the hidden attribute: its display does.
export function showOverlay() {
  overlayEl.style.display = overlayOn() ? '' : 'none';
  if (overlayOn()) refreshOverlay();
  else inspectEl.hidden = true;
}
$('overlay-toggle').addEventListener('change', showOverlay);
