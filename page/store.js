// What the page's modules share; each keeps the rest of its
// state to itself.
import { words } from './names.js';

// What the tests (and curious authors) can read, as window.panelStats.
export const stats = {
  frames: 0, patches: 0, latencies: [], lastAck: 0, lastFrameTime: 0, windows: {}, messages: [], connected: false,
};

export const store = {
  layout: null,  // GET /api/layout
  words: words(null),  // its vocabulary, by name
  // ident -> {el, canvas, ctx, ident, title, x, y, w, h, float, barButton}:
  // x, y where the panel file puts the window (the host's coordinates),
  // float where the pilot view shows it.
  windows: new Map(),
  mainWin: null,  // the window the pilot view fits to the page
  packed: null,   // the pilot view's windows' rectangle, panel pixels
  titleBar: 24,   // the pilot view's title bars' height, panel pixels
  view: 'pilot',
  // The page on the computer running the host (not a paired device): its
  // window buttons open and close the host's windows.
  desktop: true,
  zoom: 1,
  state: {},  // the model's state as the frames leave it
};
