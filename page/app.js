// The panel page: draws the frames the host streams, sends the mouse to it,
// shows tooltips and cursors. Two views: the pilot's (the panel fitted to
// the window, the other windows floating over it) and the workshop's (the
// panel file's layout, the authoring overlay and the aircraft panel).
import { startClock } from './clock.js';
import { connect } from './connection.js';
import { offerDevices } from './devices.js';
import { labelIcons } from './icons.js';
import { refreshKnobs } from './panel_input.js';
import { loadScreenChoices } from './screen_choices.js';
import { stats, store } from './store.js';
import { chosenView, floatingControls, setView } from './views.js';
import { words } from './names.js';
import { buildWindows } from './windows.js';
// Loaded for their buttons and keys (the stream imports them as well).
import './controls.js';
import './pinch_input.js';
import './side.js';

window.panelStats = stats;

async function start() {
  setView(chosenView());
  const desktop = offerDevices();
  const answer = await fetch('/api/layout');
  // A device on the network that is not paired yet.
  if (answer.status === 401) {
    location.replace('/pair');
    return;
  }
  const layout = await answer.json();
  store.layout = stats.layout = layout;
  store.words = words(layout.vocabulary);
  store.desktop = await desktop;
  loadScreenChoices(layout);
  buildWindows(layout);
  floatingControls();
  setView(store.view);
  connect();
  startClock();
  labelIcons().catch((e) => console.error(e));
  refreshKnobs();
}

start();
