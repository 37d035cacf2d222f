// serve --watch: a build that failed, or a rebuilt module that did not
// load, in a small note over the panel with the compiler's words and the
// file and line; the panel goes on with the last good module meanwhile. A
// good build takes the note away; × hides it until the next problem.
let dismissed = null;

function noteElement() {
  let note = document.getElementById('reload-note');
  if (note) return note;
  note = document.createElement('div');
  note.id = 'reload-note';
  note.hidden = true;
  note.innerHTML = '<button type="button" title="Hide">×</button><b></b><code></code><pre></pre>';
  note.querySelector('button').addEventListener('click', () => {
    note.hidden = true;
    dismissed = note.dataset.key;
  });
  document.body.append(note);
  return note;
}

// The words for the place of a problem: "flight/clock.cpp:12", the file
// alone, or nothing.
export function problemPlace(error) {
  if (!error || !error.file) return '';
  return error.line > 0 ? `${error.file}:${error.line}` : error.file;
}

// The panel file's reloads as the page first saw them: a panel file saved
// anew changes the very windows, so the page loads the new layout (each
// screen's placement is kept in its storage).
let panelSeen;

export function showReloadNote(reload) {
  const generation = (reload && reload.panel) || 0;
  if (panelSeen === undefined) panelSeen = generation;
  else if (generation !== panelSeen) {
    window.location.reload();
    return;
  }
  const error = reload && reload.error;
  if (!error) {
    const shown = document.getElementById('reload-note');
    if (shown) shown.hidden = true;
    dismissed = null;
    return;
  }
  const note = noteElement();
  const place = problemPlace(error);
  const key = `${reload.builds}:${place}:${error.message}`;
  note.dataset.key = key;
  note.querySelector('b').textContent = 'Not reloaded: the panel runs the last good build';
  note.querySelector('code').textContent = place ? `${place}: ${error.message}` : error.message;
  note.querySelector('pre').textContent = error.output || '';
  note.querySelector('pre').hidden = !error.output;
  note.hidden = dismissed === key;
}
