// This screen's own choices (device_layout.js), kept for the panel layout
// the page shows: the places the pilot dragged windows to and, on a paired
// device, the open windows it leaves out.
import { emptyChoices, layoutKey, loadChoices, saveChoices, shownHere } from './device_layout.js';
import { store } from './store.js';

let storage = null;
try {
  storage = window.localStorage;
} catch { /* storage may be off */ }
let key = '';
let choices = emptyChoices();

export function loadScreenChoices(layout) {
  key = layoutKey(layout);
  choices = loadChoices(storage, key);
}

export const hiddenHere = (ident) => !store.desktop && choices.hidden.includes(ident);
export const hostOpen = (w) => !w.el.classList.contains('closed');
export const isShown = (w) => shownHere(store.desktop, hostOpen(w), hiddenHere(w.ident));
export const draggedPlaces = () => choices.places;

export function setHiddenHere(ident, hidden) {
  choices.hidden = choices.hidden.filter((i) => i !== ident);
  if (hidden) choices.hidden.push(ident);
  saveChoices(storage, key, choices);
}

export function rememberPlace(w) {
  choices.places[w.ident] = { x: w.float.x, y: w.float.y };
  saveChoices(storage, key, choices);
}
