// The panel's small icons carry no text: each gets the name its tooltip
// gives, for screen readers, and answers the keyboard as a click.
import { clickAt } from './mouse_out.js';
import { store } from './store.js';

export async function labelIcons() {
  for (const l of store.layout.windows) {
    for (const g of l.gauges) {
      if (g.w > 40 || g.h > 40) continue;
      const cx = g.x + g.w / 2;
      const cy = g.y + g.h / 2;
      const h = await (await fetch(`/api/hover?x=${cx}&y=${cy}`)).json();
      if (!h.tooltip || h.cursor !== 5) continue;
      const b = document.createElement('button');
      b.className = 'icon';
      b.setAttribute('aria-label', h.tooltip);
      Object.assign(b.style, { left: `${g.x - l.x}px`, top: `${g.y - l.y}px`, width: `${g.w}px`, height: `${g.h}px` });
      b.addEventListener('keydown', (e) => {
        if (e.key !== 'Enter' && e.key !== ' ') return;
        e.preventDefault();
        clickAt({ x: cx, y: cy });
      });
      store.windows.get(l.ident).el.append(b);
    }
  }
}
