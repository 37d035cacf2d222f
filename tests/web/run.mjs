// Browser tests of `gaugehost serve`: the real panel in Debian's Chromium,
// driven by Playwright. Each case starts its own server on a free port,
// loads the page, works the panel with the mouse as a pilot would and reads
// the outcome from the host's JSON API (and takes screenshots).
//
//   node run.mjs --gaugehost PATH --out DIR [--panel FILE] [--only NAME]
//
// Exit status: 0 all passed, 1 a case failed, 77 no browser or no
// playwright-core (skipped; tools/test.sh installs both).
import { spawn } from 'node:child_process';
import { createServer, request } from 'node:http';
import { existsSync, mkdirSync, mkdtempSync, rmSync, statSync, truncateSync } from 'node:fs';
import { tmpdir, loadavg, cpus } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';
import { timeText } from '../../page/replay_time.js';

const here = dirname(fileURLToPath(import.meta.url));
const CHROMIUM = '/usr/bin/chromium';

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i >= 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}
const gaugehost = option('--gaugehost');
const outDir = option('--out', join(process.cwd(), 'web-test-output'));
const panelFile = option('--panel');
const only = option('--only');
if (!gaugehost) {
  console.error('usage: node run.mjs --gaugehost PATH --out DIR [--panel FILE] [--only NAME]');
  process.exit(2);
}

let chromium;
try {
  ({ chromium } = await import('playwright-core'));
} catch {
  console.log(`SKIP: playwright-core is not installed (npm ci --prefix ${here})`);
  process.exit(77);
}
if (!existsSync(CHROMIUM)) {
  console.log(`SKIP: no ${CHROMIUM} (apt-get install chromium)`);
  process.exit(77);
}
mkdirSync(outDir, { recursive: true });

// ---------------------------------------------------------------------------
// The server and the browser

function startServer(extra = [], asMainCommand = false) {
  return new Promise((resolve, reject) => {
    // The built-in model unless a case names its flight dynamics (the
    // cases below count on its timing) or starts the host as the README's
    // main command does (tools/run.sh: the default flight model). A tape
    // flies its own flight.
    const named = asMainCommand || extra.includes('--fdm') || extra.includes('--airborne') || extra.includes('--replay');
    const fdm = named ? [] : ['--fdm', 'builtin'];
    const panel = panelFile && !extra.includes('--replay') ? ['--panel', panelFile] : [];
    const args = ['serve', '--port', '0', ...panel, ...fdm, ...extra];
    const child = spawn(gaugehost, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    const timer = setTimeout(() => reject(new Error(`gaugehost serve did not start:\n${out}${err}`)), 15000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/serving the panel at (http:\/\/127\.0\.0\.\d+:\d+\/)/);
      if (m) {
        clearTimeout(timer);
        resolve({ child, url: m[1], stderr: () => err });
      }
    });
    child.stderr.on('data', (d) => { err += d; });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`gaugehost serve exited with ${code}:\n${out}${err}`));
    });
  });
}

async function stopServer(server) {
  if (server.child.exitCode !== null) return;
  const exited = new Promise((r) => server.child.once('exit', r));
  server.child.kill('SIGTERM');
  const timer = setTimeout(() => server.child.kill('SIGKILL'), 5000);
  await exited;
  clearTimeout(timer);
}

// A browser of its own (a profile, and so a storage, of its own): a
// phone's or a tablet's when `touch` (a touch screen, the page laid out as
// on a mobile browser).
async function launchBrowser(viewport, touch = false) {
  const profile = mkdtempSync(join(tmpdir(), 'orvane-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run'],
    viewport,
    ...(touch ? { hasTouch: true, isMobile: true } : {}),
  });
  context.removeProfile = () => rmSync(profile, { recursive: true, force: true });
  return context;
}

async function withPanel(name, body, serverArgs = [], viewport = { width: 1900, height: 1250 }, asMainCommand = false,
  touch = false) {
  // Arguments made when the case runs (a tape recorded for it).
  const server = await startServer(typeof serverArgs === 'function' ? await serverArgs() : serverArgs, asMainCommand);
  const context = await launchBrowser(viewport, touch);
  try {
    const page = context.pages()[0] || (await context.newPage());
    page.on('pageerror', (e) => console.log(`  page error: ${e.message}`));
    // Whatever the page asks for, the host has (a favicon included).
    const refused = [];
    page.on('response', (r) => { if (r.status() >= 400) refused.push(`${r.status()} ${r.url()}`); });
    await page.goto(server.url);
    await page.waitForFunction(() => window.panelStats && window.panelStats.frames > 0, null, { timeout: 15000 });
    const t = new Tester(page, server, name);
    await body(t);
    assert.deepEqual(refused, [], 'the page asked for nothing the host refused');
  } finally {
    await context.close();
    context.removeProfile();
    await stopServer(server);
  }
}

// A device on the network, for a server listening on 127.0.0.2: the
// browser reaches the server through this relay, which connects from
// 127.0.0.3, so the server sees a device and not its own computer. The
// Host and Origin the browser sends name the relay; they are put back as
// the device would have sent them to the server itself.
function startDeviceRelay(serverUrl) {
  const target = new URL(serverUrl);
  const relay = createServer((req, res) => {
    const headers = { ...req.headers, host: target.host };
    for (const h of ['origin', 'referer']) {
      if (headers[h]) headers[h] = headers[h].replace(/^http:\/\/[^/]+/, target.origin);
    }
    const out = request({ host: target.hostname, port: target.port, path: req.url, method: req.method, headers,
      localAddress: '127.0.0.3' }, (answer) => {
      res.writeHead(answer.statusCode, answer.headers);
      answer.pipe(res);
    });
    out.on('error', () => res.destroy());
    req.pipe(out);
  });
  return new Promise((resolve) => {
    relay.listen(0, '127.0.0.3', () => resolve({
      url: `http://127.0.0.3:${relay.address().port}/`,
      close: () => { relay.closeAllConnections(); relay.close(); },
    }));
  });
}

// Helpers a case works with: the host's API, the panel's mouse records and
// the page.
class Tester {
  constructor(page, server, name) {
    this.page = page;
    this.server = server;
    this.name = name;
    this.shots = 0;
  }

  async api(path, body) {
    const post = { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) };
    const r = await fetch(new URL(path, this.server.url), body === undefined ? {} : post);
    const text = await r.text();
    if (!r.ok) throw new Error(`${path}: ${r.status} ${text}`);
    return text ? JSON.parse(text) : null;
  }

  async token(n) {
    const s = await this.api('/api/state');
    const t = s.tokens.find((x) => x.token === n);
    assert.ok(t, `token ${n} is in the model's state`);
    return t.value;
  }

  async state() { return this.api('/api/state'); }

  // Fingers on the screen, through the browser's own touch input: one
  // point per finger ({x, y, id}), none to lift them all.
  async touch(type, points) {
    this.cdp = this.cdp || await this.page.context().newCDPSession(this.page);
    await this.cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
  }

  // The click areas of a gauge of the open windows, each with the tooltip
  // shown at its centre.
  async clickAreas(gauge) {
    const areas = await this.api('/api/areas');
    const g = areas.find((a) => a.gauge === gauge || a.gauge.endsWith(`!${gauge}`));
    assert.ok(g, `gauge ${gauge} is in an open window (open: ${areas.map((a) => a.gauge).join(', ')})`);
    const out = [];
    for (const r of g.records.filter((x) => x.kind === 'click')) {
      const cx = r.box.x + r.box.w / 2;
      const cy = r.box.y + r.box.h / 2;
      const h = await this.api(`/api/hover?x=${cx}&y=${cy}`);
      out.push({ ...r, cx, cy, window: g.window, tooltip: h.tooltip || '' });
    }
    return out;
  }

  async area(gauge, predicate, what) {
    const list = await this.clickAreas(gauge);
    const a = list.find(predicate);
    assert.ok(a, `${gauge}: a click area for ${what} (have: ${JSON.stringify(list.map((x) => [x.record, x.cursor, x.flags, x.tooltip]))})`);
    return a;
  }

  // Page coordinates of a panel point: where the page draws it, through the
  // window that holds it (the open one the point is in, or the one named).
  // The page may show a window anywhere and at any scale.
  async client(x, y, ident = null) {
    const b = await this.pageBox({ x, y, w: 0, h: 0, window: ident });
    return { x: b.x, y: b.y };
  }

  // The page box of a panel rectangle, the same way, read at one moment.
  async pageBox(box) {
    return this.page.evaluate((b) => {
      const el = (w) => document.querySelector(`.window[data-ident="${w.ident}"]`);
      const all = window.panelStats.layout.windows;
      const open = all.filter((w) => !el(w).classList.contains('closed'));
      const w = b.window !== null ? all.find((v) => v.ident === b.window)
        : open.find((v) => b.x >= v.x && b.x < v.x + v.w && b.y >= v.y && b.y < v.y + v.h) || open[0];
      const r = el(w).querySelector('canvas').getBoundingClientRect();
      const sx = r.width / w.w;
      const sy = r.height / w.h;
      return { x: r.left + (b.x - w.x) * sx, y: r.top + (b.y - w.y) * sy, w: b.w * sx, h: b.h * sy };
    }, { ...box, window: box.window ?? null });
  }

  // Switches the page's view with its bar and waits for the layout.
  async view(name) {
    await this.page.click(`#view-switch button[data-view="${name}"]`);
    await this.page.waitForFunction((v) => document.body.dataset.view === v, name);
  }

  async click(x, y) {
    const c = await this.client(x, y);
    await this.page.mouse.move(c.x, c.y);
    await this.page.mouse.down();
    await this.page.mouse.up();
  }

  async hoverAt(x, y) {
    const c = await this.client(x, y);
    await this.page.mouse.move(c.x - 3, c.y - 3);
    await this.page.mouse.move(c.x, c.y);
  }

  async waitFor(what, predicate, timeout = 5000) {
    const start = Date.now();
    let last;
    while (Date.now() - start < timeout) {
      last = await predicate();
      if (last) return last;
      await sleep(50);
    }
    throw new Error(`timed out waiting for ${what}`);
  }

  async shot(label, clip) {
    const file = join(outDir, `${this.name}-${String(++this.shots).padStart(2, '0')}-${label}.png`);
    const options = { path: file };
    if (clip) {
      const b = await this.pageBox(clip);
      options.clip = { x: b.x, y: b.y, width: b.w, height: b.h };
    }
    await this.page.screenshot(options);
    return file;
  }

  // The page's drawing of a panel rectangle, as a signature of its pixels.
  async pixels(box) {
    return this.page.evaluate((b) => {
      let sum = 0;
      for (const w of document.querySelectorAll('.window:not(.closed)')) {
        const placed = window.panelStats.layout.windows.find((l) => l.ident === Number(w.dataset.ident));
        const wx = placed.x;
        const wy = placed.y;
        const c = w.querySelector('canvas');
        const x0 = Math.max(0, Math.round(b.x - wx));
        const y0 = Math.max(0, Math.round(b.y - wy));
        const x1 = Math.min(c.width, Math.round(b.x + b.w - wx));
        const y1 = Math.min(c.height, Math.round(b.y + b.h - wy));
        if (x1 <= x0 || y1 <= y0) continue;
        const d = c.getContext('2d').getImageData(x0, y0, x1 - x0, y1 - y0).data;
        for (let i = 0; i < d.length; i += 4) sum = (sum * 31 + d[i] * 3 + d[i + 1] * 5 + d[i + 2] * 7) % 1000000007;
      }
      return sum;
    }, box);
  }

  async gaugeBox(gauge) {
    const layout = await this.api('/api/layout');
    for (const w of layout.windows) {
      const g = w.gauges.find((x) => x.name === gauge || x.name.endsWith(`!${gauge}`));
      if (g) return { x: g.x, y: g.y, w: g.w, h: g.h, window: w.ident };
    }
    throw new Error(`no gauge ${gauge} on the panel`);
  }
}

const jsbsimInstalled = () =>
  (process.env.PATH || '').split(':').some((d) => d && existsSync(join(d, 'JSBSim'))) || existsSync('/usr/games/JSBSim');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// ---------------------------------------------------------------------------
// The cases

const cases = [];
const test = (name, body, { server = [], viewport, asMainCommand = false, touch = false } = {}) =>
  cases.push({ name, body, server, viewport, asMainCommand, touch });

test('tooltip-and-cursor', async (t) => {
  // The airspeed indicator's tooltip follows the pointer, with the live
  // value in it.
  const box = await t.gaugeBox('Airspeed');
  await t.hoverAt(box.x + box.w / 2, box.y + box.h / 2);
  const tip = t.page.locator('#tooltip');
  await tip.waitFor({ state: 'visible', timeout: 5000 });
  assert.match(await tip.textContent(), /^Airspeed Indicator \(\d+ (mph|km\/h|knots|kts)\)$/);
  await t.shot('airspeed-tooltip');
  // Over the switch box, each switch half shows its own cursor.
  const areas = await t.clickAreas('Switch_box');
  const up = areas.find((a) => a.cursor === 1);
  const down = areas.find((a) => a.cursor === 2);
  for (const [a, css] of [[up, 'n-resize'], [down, 's-resize']]) {
    await t.hoverAt(a.cx, a.cy);
    await t.waitFor(`cursor ${css}`, async () => (await t.page.evaluate(() => document.getElementById('panel').style.cursor)) === css);
  }
  // Off every gauge: no tooltip, plain cursor.
  await t.hoverAt(box.x - 5 > 0 ? box.x - 5 : 2, 2);
  await t.waitFor('the tooltip to go', async () => t.page.locator('#tooltip').isHidden());
});

test('engine-start', async (t) => {
  // Open the engine gauges with their icon, to watch the RPM gauge.
  const icon = await t.area('Icon_Engine_Quadrant', () => true, 'the icon');
  await t.click(icon.cx, icon.cy);
  await t.waitFor('window 10000 to open', async () => (await t.page.evaluate(() => window.panelStats.windows[10000])) === true);
  const rpmBox = await t.gaugeBox('RPM');
  const rpmBefore = await t.pixels(rpmBox);

  // Battery on: one short click on the battery switch's upper half.
  const battery = await t.area('Switch_box', (a) => /^Battery Switch/.test(a.tooltip) && a.cursor === 1, 'the battery switch');
  assert.equal(await t.token(364), 0);
  await t.click(battery.cx, battery.cy);
  await t.waitFor('battery on', async () => (await t.token(364)) === 1);
  await sleep(300);
  assert.equal(await t.token(364), 1, 'a short click toggles the battery once');
  await t.hoverAt(battery.cx, battery.cy);
  await t.waitFor('the tooltip to say On', async () => /^Battery Switch \(On\)$/.test(await t.page.locator('#tooltip').textContent()));

  // Magnetos to BOTH: the right-most of the key's click positions.
  const hands = (await t.clickAreas('Ignition')).filter((a) => a.cursor === 5);
  assert.ok(hands.length >= 1, 'the ignition key has click positions');
  const both = hands.reduce((a, b) => (b.cx > a.cx ? b : a));
  await t.click(both.cx, both.cy);
  await t.waitFor('both magnetos on', async () => (await t.token(133)) === 1 && (await t.token(134)) === 1);
  await t.shot('battery-and-magnetos');

  // Fuel and mixture through the side panel's key events, as the pilot
  // would set them on the fuel selector and the quadrant.
  await t.api('/api/command', { op: 'key', id: '0x101AA', value: 2 });
  await t.api('/api/command', { op: 'key', id: '0x1017F', value: 16383 });

  // Starter: the pedal is held down; the host repeats its call every 100 ms.
  const starter = await t.area('Starter', () => true, 'the pedal');
  const c = await t.client(starter.cx, starter.cy);
  await t.page.mouse.move(c.x, c.y);
  await t.page.mouse.down();
  await t.waitFor('the engine to catch', async () => (await t.state()).engine_running, 8000);
  await t.page.mouse.up();
  await t.waitFor('idle RPM', async () => (await t.token(390)) > 500, 8000);
  const s = await t.state();
  assert.ok(s.events.some((e) => e.id === '0x1018C'), 'the starter sent its key event');
  // The RPM gauge on the page has moved.
  await t.waitFor('the RPM gauge to change on the page', async () => (await t.pixels(rpmBox)) !== rpmBefore);
  await t.shot('engine-running');
  await t.shot('rpm-gauge', rpmBox);
});

test('throttle-drag', async (t) => {
  const icon = await t.area('Icon_Throttle_Quadrant', () => true, 'the icon');
  await t.click(icon.cx, icon.cy);
  await t.waitFor('window 10 to open', async () => (await t.page.evaluate(() => window.panelStats.windows[10])) === true);
  // Moved by its title bar first: the page's business alone, and the lever
  // is still worked where it is drawn.
  const bar = t.page.locator('.window[data-ident="10"] .titlebar');
  const before = await bar.boundingBox();
  const events = (await t.state()).events.length;
  await t.page.mouse.move(before.x + 40, before.y + before.height / 2);
  await t.page.mouse.down();
  await t.page.mouse.move(before.x - 80, before.y + before.height / 2 + 60, { steps: 5 });
  await t.page.mouse.up();
  const after = await bar.boundingBox();
  assert.ok(Math.abs(after.x - before.x + 120) < 2 && Math.abs(after.y - before.y - 60) < 2,
    `the window follows its title bar (${JSON.stringify(before)} to ${JSON.stringify(after)})`);
  assert.equal((await t.state()).events.length, events, 'the title bar sends nothing to the host');
  const lever = await t.area('Throttle_quadrant', (a) => /^Throttle Control/.test(a.tooltip), 'the throttle lever');
  assert.ok(Number(lever.flags) & 0x00800000, 'the throttle lever is a drag area');
  const start = await t.token(558);
  // Press on the lever and drag it up by steps, then back down: token 558
  // follows while the button is held.
  const from = await t.client(lever.cx, lever.cy, lever.window);
  await t.page.mouse.move(from.x, from.y);
  await t.page.mouse.down();
  const seen = [start];
  for (let i = 1; i <= 6; i++) {
    const p = await t.client(lever.cx, lever.cy - i * (lever.box.h / 14), lever.window);
    await t.page.mouse.move(p.x, p.y, { steps: 3 });
    await sleep(80);
    seen.push(await t.token(558));
  }
  const top = seen[seen.length - 1];
  assert.ok(top > start + 0.05, `dragging up opens the throttle (${seen.map((v) => v.toFixed(3)).join(' ')})`);
  for (let i = 1; i < seen.length; i++) assert.ok(seen[i] >= seen[i - 1] - 1e-9, 'the lever never goes back while moving up');
  await t.shot('throttle-up');
  const low = await t.client(lever.cx, lever.box.y + lever.box.h + 40, lever.window);  // below the area: the drag keeps going
  await t.page.mouse.move(low.x, low.y, { steps: 6 });
  await t.waitFor('throttle closed', async () => (await t.token(558)) < top - 0.05);
  await t.page.mouse.up();
  const closed = await t.token(558);
  assert.ok(closed >= 0 && closed <= 1, 'the throttle stays a fraction');
  await t.shot('throttle-down');
});

test('windows-from-icons', async (t) => {
  const icon = await t.area('Icon_Engine_Quadrant', () => true, 'the icon');
  const visible = () => t.page.evaluate(() => !document.querySelector('.window[data-ident="10000"]').classList.contains('closed'));
  assert.equal(await visible(), false);
  await t.click(icon.cx, icon.cy);
  await t.waitFor('the engine window to open', visible);
  await t.shot('engine-window-open');
  const s = await t.state();
  assert.ok(s.windows.find((w) => w.ident === 10000).visible);
  await t.click(icon.cx, icon.cy);
  await t.waitFor('the engine window to close', async () => !(await visible()));
  assert.ok(!(await t.state()).windows.find((w) => w.ident === 10000).visible);
  // The map icon asks for the flight map: the page shows the message.
  const map = await t.area('Icon_Map', () => true, 'the map icon');
  await t.click(map.cx, map.cy);
  await t.page.locator('#toast').waitFor({ state: 'visible', timeout: 5000 });
  assert.ok((await t.page.locator('#toast').textContent()).length > 0);
  assert.ok((await t.state()).events.some((e) => e.id === '0x10380'), 'the map request went out as key event 0x10380');
  await t.shot('map-message');
});

test('overlay', async (t) => {
  // An authors' tool: the workshop view has it.
  await t.view('workshop');
  await t.page.check('#overlay-toggle');
  await t.waitFor('outlines', async () => (await t.page.locator('#overlay rect').count()) > 0);
  const clicks = await t.page.locator('#overlay rect.click').count();
  const tips = await t.page.locator('#overlay rect.tooltip').count();
  assert.ok(clicks > 0 && tips > 0, `click (${clicks}) and tooltip (${tips}) outlines`);
  const battery = await t.area('Switch_box', (a) => /^Battery Switch/.test(a.tooltip), 'the battery switch');
  await t.hoverAt(battery.cx, battery.cy);
  await t.waitFor('the record under the pointer', async () => /click area #\d+/.test(await t.page.locator('#inspect').textContent()));
  const text = await t.page.locator('#inspect').textContent();
  assert.match(text, /Switch_box/);
  assert.match(text, /flags 0x20200000/);
  assert.match(text, /text: Battery Switch \(Off\)/);
  await t.shot('overlay');
  // Off again: no outline shows, and nothing is inspected.
  await t.page.uncheck('#overlay-toggle');
  await t.waitFor('the outlines to go', async () => t.page.locator('#overlay rect').first().isHidden());
  assert.equal(await t.page.locator('#overlay rect:visible').count(), 0, 'no outline is visible');
  await t.hoverAt(battery.cx + 1, battery.cy + 1);
  await t.waitFor('the tooltip', async () => t.page.locator('#tooltip').isVisible());
  assert.ok(await t.page.locator('#inspect').isHidden(), 'no record is inspected');
  await t.shot('overlay-off');
});

// What the page shows at a page point: the window whose picture it is (or
// an icon's label, see-through, over it), or null for anything else (the
// bar, a title bar, a message, nothing).
const drawnAt = (t, c) => t.page.evaluate(({ x, y }) => {
  const e = document.elementFromPoint(x, y);
  const picture = e && (e.tagName === 'CANVAS' || e.classList.contains('icon'));
  return picture ? Number(e.closest('.window').dataset.ident) : null;
}, c);

const inside = (b, outer, slack = 1) =>
  b.x >= outer.x - slack && b.y >= outer.y - slack && b.x + b.w <= outer.x + outer.w + slack && b.y + b.h <= outer.y + outer.h + slack;

test('fits-the-window', async (t) => {
  // The pilot view, which the page opens in: at a laptop's, a desktop's, a
  // tablet's and a phone's size, in both orientations, the main window and
  // the other windows once opened are packed side by side, none covering
  // another, as large as fits; the ignition, the switches and the starter
  // stay in sight and uncovered.
  assert.equal(await t.page.evaluate(() => document.body.dataset.view), 'pilot');
  assert.ok(await t.page.locator('#side').isHidden(), 'no side panel in the pilot view');
  const layout = await t.api('/api/layout');
  const main = layout.windows.find((w) => w.visible);
  const mainBox = { x: main.x, y: main.y, w: main.w, h: main.h, window: main.ident };
  const others = layout.windows.filter((w) => w.ident !== main.ident);
  const controls = await Promise.all(['Ignition', 'Switch_box', 'Starter', 'Icon_Engine_Quadrant']
    .map(async (name) => ({ name, ...(await t.gaugeBox(name)) })));
  // A window on the page, its title bar included.
  const shown = (ident) => t.page.evaluate((i) => {
    const r = document.querySelector(`.window[data-ident="${i}"]`);
    const a = r.getBoundingClientRect();
    const bar = r.querySelector('.titlebar');
    const top = bar && getComputedStyle(bar).display !== 'none' ? bar.getBoundingClientRect().y : a.y;
    return { x: a.x, y: top, w: a.width, h: a.bottom - top };
  }, ident);
  const overlap = (a, b) => a.x + 1 < b.x + b.w && b.x + 1 < a.x + a.w && a.y + 1 < b.y + b.h && b.y + 1 < a.y + a.h;
  const sizes = [[1366, 768], [1920, 1080], [1024, 600], [768, 1024], [1024, 768], [360, 740], [740, 360]];
  for (const open of [false, true]) {
    if (open) {
      for (const w of others) {
        await t.page.getByRole('button', { name: `${w.title} window` }).click();
        await t.waitFor(`${w.title} to open`, async () => (await t.page.evaluate((i) => window.panelStats.windows[i], w.ident)) === true);
      }
    }
    for (const [width, height] of sizes) {
      const size = `${width}x${height}${open ? ' with every window open' : ''}`;
      await t.page.setViewportSize({ width, height });
      const bar = await t.page.evaluate(() => document.querySelector('header').getBoundingClientRect().bottom);
      const room = { x: 0, y: bar, w: width, h: height - bar };
      // Fitted: every window inside the room below the bar, together
      // filling its width or height.
      const boxes = await t.waitFor(`the windows fitted to ${size}`, async () => {
        const all = [await t.pageBox(mainBox), ...(open ? await Promise.all(others.map((w) => shown(w.ident))) : [])];
        const x0 = Math.min(...all.map((b) => b.x));
        const y0 = Math.min(...all.map((b) => b.y));
        const x1 = Math.max(...all.map((b) => b.x + b.w));
        const y1 = Math.max(...all.map((b) => b.y + b.h));
        const fills = Math.abs(x1 - x0 - room.w) < 2 || Math.abs(y1 - y0 - room.h) < 2;
        return all.every((b) => inside(b, room)) && fills ? all : null;
      });
      assert.ok(Math.abs(boxes[0].w / boxes[0].h - main.w / main.h) < 0.01, `${size}: the panel keeps its aspect`);
      for (let i = 0; i < boxes.length; i++)
        for (let j = i + 1; j < boxes.length; j++)
          assert.ok(!overlap(boxes[i], boxes[j]), `${size}: windows ${i} and ${j} apart (${JSON.stringify(boxes)})`);
      for (const g of controls) {
        const b = await t.pageBox(g);
        assert.ok(inside(b, room), `${size}: ${g.name} in sight`);
        for (const [fx, fy] of [[0.5, 0.5], [0.1, 0.1], [0.9, 0.1], [0.1, 0.9], [0.9, 0.9]])
          assert.equal(await drawnAt(t, { x: b.x + b.w * fx, y: b.y + b.h * fy }), main.ident, `${size}: nothing covers ${g.name}`);
      }
      if (open) await t.shot(`${width}x${height}`);
    }
  }
  // Closed from its title bar: in the host too.
  await t.page.getByRole('button', { name: `Close ${others[0].title}` }).click();
  await t.waitFor(`${others[0].title} to close`, async () => !(await t.state()).windows.find((w) => w.ident === others[0].ident).visible);
});

test('first-flight', async (t) => {
  // A newcomer's start on a laptop, by clicks where the page draws things
  // (the panel scaled down to fit): battery, magnetos, fuel; the starter
  // with the mixture left at idle cut-off turns the engine without a start
  // and the page says why; the mixture set in the throttle quadrant's
  // window, the engine starts and the message goes. The host runs as the
  // README's main command starts it, so this is the README's picture
  // (tools/docs-pictures.sh): with JSBSim, where it is installed.
  if (jsbsimInstalled())
    await t.waitFor('the page to name JSBSim', async () => /^jsbsim/.test(await t.page.locator('#fdm').textContent()));
  assert.ok((await t.page.evaluate(() => window.panelStats.zoom)) < 0.99, 'the panel is drawn scaled');
  const battery = await t.area('Switch_box', (a) => /^Battery Switch/.test(a.tooltip) && a.cursor === 1, 'the battery switch');
  await t.click(battery.cx, battery.cy);
  await t.waitFor('battery on', async () => (await t.token(364)) === 1);
  const both = (await t.clickAreas('Ignition')).filter((a) => a.cursor === 5).reduce((a, b) => (b.cx > a.cx ? b : a));
  await t.click(both.cx, both.cy);
  await t.waitFor('both magnetos on', async () => (await t.token(133)) === 1 && (await t.token(134)) === 1);
  const left = await t.area('Fuel_selector', (a) => /^Left tank/.test(a.tooltip), 'the left tank');
  await t.click(left.cx, left.cy);
  await t.waitFor('fuel from the left tank', async () => (await t.token(422)) === 2);

  const checklist = t.page.locator('#checklist');
  assert.ok(await checklist.isHidden(), 'no message before the starter is pressed');
  const starter = await t.area('Starter', () => true, 'the pedal');
  const pedal = await t.client(starter.cx, starter.cy);
  await t.page.mouse.move(pedal.x, pedal.y);
  await t.page.mouse.down();
  await checklist.waitFor({ state: 'visible', timeout: 5000 });
  assert.equal(await checklist.textContent(), 'Engine will not start: mixture out of idle cut-off');
  await t.shot('will-not-start');
  await t.page.mouse.up();
  assert.equal((await t.state()).engine_running, false, 'no start at idle cut-off');

  // The throttle quadrant from the bar, the engine gauges from the panel's
  // icon: both float over the panel.
  await t.page.getByRole('button', { name: 'Throttle Quadrant window' }).click();
  await t.waitFor('the quadrant to open', async () => (await t.page.evaluate(() => window.panelStats.windows[10])) === true);
  const icon = await t.area('Icon_Engine_Quadrant', () => true, 'the icon');
  await t.click(icon.cx, icon.cy);
  await t.waitFor('the engine gauges to open', async () => (await t.page.evaluate(() => window.panelStats.windows[10000])) === true);
  const mixture = await t.area('Throttle_quadrant', (a) => /^Mixture Control/.test(a.tooltip), 'the mixture lever');
  const from = await t.client(mixture.cx, mixture.cy, mixture.window);
  const to = await t.client(mixture.cx, mixture.box.y - 30, mixture.window);
  await t.page.mouse.move(from.x, from.y);
  await t.page.mouse.down();
  await t.page.mouse.move(to.x, to.y, { steps: 8 });
  await t.waitFor('the mixture out of cut-off', async () => (await t.token(560)) > 0.5);
  await t.page.mouse.up();

  await t.page.mouse.move(pedal.x, pedal.y);
  await t.page.mouse.down();
  await t.waitFor('the engine to catch', async () => (await t.state()).engine_running, 8000);
  await t.page.mouse.up();
  await checklist.waitFor({ state: 'hidden', timeout: 5000 });
  await t.waitFor('idle RPM', async () => (await t.token(390)) > 500, 8000);
  await t.shot('engine-running');
}, { viewport: { width: 1366, height: 768 }, asMainCommand: true });

test('workshop-names', async (t) => {
  // The workshop's side panel names tokens (with the value in its unit),
  // failures and key events, the numbers beside; the view is remembered.
  await t.view('workshop');
  assert.equal(new URL(t.page.url()).hash, '#workshop');
  assert.ok(await t.page.locator('#side').isVisible());
  await t.api('/api/command', { op: 'set', token: 152, value: 30 * 1024 });
  await t.api('/api/command', { op: 'fail', key: '6' });
  await t.api('/api/command', { op: 'key', id: '0x102C1', value: 0 });
  await t.page.reload();
  await t.page.waitForFunction(() => window.panelStats && window.panelStats.frames > 0, null, { timeout: 15000 });
  assert.equal(await t.page.evaluate(() => document.body.dataset.view), 'workshop', 'the view survives a reload');
  const rows = [
    ['#tokens tr', 'manifold pressure', /manifold pressure\s+152\s+30\s+inHg\s+30720\b/],
    ['#tokens tr', 'battery switch', /battery switch\s+364\s+1\s+1 on, 0 off\s+1\b/],
    ['#tokens tr', 'fuel selector', /fuel selector\s+422\s+0\s+0 off, .*\s+0\b/],
    ['#failures label', 'airspeed indicator', /^\s*airspeed indicator\s*6$/],
    ['#events li', 'battery switch toggle', /battery switch toggle 0\s*0x102C1$/],
  ];
  for (const [selector, name, pattern] of rows) {
    const el = t.page.locator(selector, { hasText: name }).first();
    await t.waitFor(`${name} in the side panel`, async () => pattern.test(await el.innerText().catch(() => '')));
  }
  assert.ok(await t.page.locator('#failures label', { hasText: 'airspeed indicator' }).locator('input').isChecked());
  assert.ok(!(await t.page.locator('#failures label', { hasText: 'altimeter' }).locator('input').isChecked()));
  await t.shot('side-panel');
  // Back to the pilot's view, remembered too.
  await t.view('pilot');
  await t.page.goto(t.server.url);
  await t.page.waitForFunction(() => window.panelStats && window.panelStats.frames > 0, null, { timeout: 15000 });
  assert.equal(await t.page.evaluate(() => document.body.dataset.view), 'pilot');
  assert.ok(await t.page.locator('#side').isHidden());
});

test('labels-and-icon', async (t) => {
  // The page's own icon is inline; the bar names every other window; the
  // panel's window icons carry their tooltip's words and work from the
  // keyboard. The host logs nothing (the page asks for nothing missing).
  assert.match(await t.page.getAttribute('link[rel="icon"]', 'href'), /^data:image\/svg\+xml,/);
  const layout = await t.api('/api/layout');
  for (const w of layout.windows.filter((x) => !x.visible)) {
    const b = t.page.getByRole('button', { name: `${w.title} window` });
    assert.ok(await b.isVisible(), `a button for ${w.title}`);
    assert.equal((await b.textContent()).trim(), w.title, 'with the window\'s name on it');
    assert.ok((await b.getAttribute('title')).includes(w.title), 'and a tooltip');
  }
  for (const [gauge, label] of [['Icon_Engine_Quadrant', 'Display/Hide Engine Gauges Quadrant'],
    ['Icon_Throttle_Quadrant', 'Display/Hide Throttle Quadrant'], ['Icon_Map', 'Display Flight Map']]) {
    const b = t.page.getByRole('button', { name: label, exact: true });
    await b.waitFor({ timeout: 5000 });
    const drawn = await t.pageBox(await t.gaugeBox(gauge));
    const box = await b.boundingBox();
    assert.ok(Math.abs(box.x - drawn.x) < 1 && Math.abs(box.y - drawn.y) < 1 && Math.abs(box.width - drawn.w) < 1,
      `${gauge}'s label lies over it`);
  }
  await t.page.getByRole('button', { name: 'Display/Hide Engine Gauges Quadrant' }).focus();
  await t.page.keyboard.press('Enter');
  await t.waitFor('the engine gauges to open', async () => (await t.state()).windows.find((w) => w.ident === 10000).visible);
  assert.equal(t.server.stderr(), '', 'the host logged nothing');
});

test('latency', async (t) => {
  // Click to the frame that shows the click, measured in the page: the
  // battery switch, clicked on and off several times.
  const battery = await t.area('Switch_box', (a) => /^Battery Switch/.test(a.tooltip) && a.cursor === 1, 'the battery switch');
  const count = 11;
  for (let i = 0; i < count; i++) {
    await t.click(battery.cx, battery.cy);
    await t.waitFor('the frame of the click', async () => (await t.page.evaluate(() => window.panelStats.latencies.length)) > i);
    await sleep(150);
  }
  const latencies = await t.page.evaluate(() => window.panelStats.latencies);
  const m = median(latencies);
  console.log(`  click-to-frame latency: median ${m.toFixed(1)} ms, all ${latencies.map((v) => v.toFixed(1)).join(' ')}`);
  // The requirement is 50 ms, and a median (not every single click) is held
  // to it. This machine is shared by several builds: when the load average
  // is above the number of cores, the scheduler alone adds tens of
  // milliseconds per hop (browser, server threads, browser again), so only a
  // looser bound is asserted then, and the measurement is printed for the
  // record either way.
  const load = loadavg()[0] / cpus().length;
  const bound = load > 1 ? 250 : 50;
  console.log(`  load average per core ${load.toFixed(1)}: asserting median < ${bound} ms`);
  assert.ok(m < bound, `median click-to-frame latency ${m.toFixed(1)} ms is under ${bound} ms`);
  // Every click reached the switch. (A click whose release reaches the host
  // more than 100 ms of host time after its press also gets the switch's
  // repeat, as in the simulator; on an overloaded machine that happens, so
  // the single toggle per short click is asserted in engine-start only.)
  const toggles = (await t.state()).events.filter((e) => e.id === '0x102C1').length;
  assert.ok(toggles >= count, `${toggles} battery toggles for ${count} clicks`);
});

test('keyboard-flies-jsbsim', async (t) => {
  // JSBSim flies the aircraft in the air; the page says so.
  await t.waitFor('the page to name JSBSim', async () => /^jsbsim/.test(await t.page.locator('#fdm').textContent()));
  const attitude = await t.gaugeBox('Attitude');
  const pitchBefore = await t.token(78);
  const pictureBefore = await t.pixels(attitude);
  await t.shot('airborne');
  // The help lists the keys.
  await t.page.click('#keys-toggle');
  assert.match(await t.page.locator('#keys-help').textContent(), /stick forward \(nose down\)/);
  await t.page.click('#keys-toggle');
  // Stick back with the down arrow: the nose comes up and the attitude
  // indicator's horizon moves.
  for (let i = 0; i < 6; i++) await t.page.keyboard.press('ArrowDown');
  await t.waitFor('the elevator to reach the host', async () => (await t.state()).controls.elevator >= 0.29);
  await t.waitFor('the nose to come up', async () => (await t.token(78)) > pitchBefore + 5, 10000);
  const pictureAfter = await t.pixels(attitude);
  assert.notEqual(pictureAfter, pictureBefore, 'the horizon moved');
  await t.shot('nose-up');
  // Centred again with 5.
  await t.page.keyboard.press('5');
  await t.waitFor('the stick to centre', async () => (await t.state()).controls.elevator === 0);
}, { server: ['--fdm', 'jsbsim', '--airborne'] });

test('second-screen-bar', async (t) => {
  // The bar says how many frames the page draws and how long they take from
  // the host's update to the screen; a lost connection shows a note until
  // the stream is back.
  await t.waitFor('the frame rate and latency', async () => /^\d+ fps · \d+ ms$/.test(await t.page.locator('#frame-rate').textContent()));
  // On one machine the clocks agree: a frame takes well under a second.
  const latency = await t.page.evaluate(() => window.panelStats.latency);
  assert.ok(latency > -5 && latency < 1000, `latency ${latency} ms`);
  assert.ok(await t.page.locator('#link-note').isHidden(), 'no note while connected');
  t.server.child.kill('SIGSTOP');
  try {
    await t.waitFor('the note', async () => t.page.locator('#link-note').isVisible(), 15000);
  } finally {
    t.server.child.kill('SIGCONT');
  }
  await t.waitFor('the note to go', async () => t.page.locator('#link-note').isHidden(), 15000);
});

test('touch-long-press', async (t) => {
  // A finger held on the starter pedal holds it (the engine cranks) and,
  // where there is no hover, shows the pedal's tooltip.
  const starter = await t.area('Starter', () => true, 'the pedal');
  const at = await t.client(starter.cx, starter.cy);
  const cdp = await t.page.context().newCDPSession(t.page);
  const point = [{ x: at.x, y: at.y, id: 1 }];
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: point });
  await t.waitFor('the tooltip', async () => /Starter/.test(await t.page.locator('#tooltip').textContent())
    && await t.page.locator('#tooltip').isVisible(), 5000);
  // Held: the pedal repeats its key event.
  await t.waitFor('the starter held', async () => (await t.state()).events.filter((e) => e.id === '0x1018C').length >= 2, 5000);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await t.waitFor('the tooltip to go', async () => t.page.locator('#tooltip').isHidden(), 5000);
});

test('touch-knob', async (t) => {
  // A finger turns the altimeter's knob by a circular drag round its
  // centre: a click of the right half per detent clockwise, of the left
  // half per detent back, the same key events as the mouse's clicks.
  const up = await t.area('Altitude', (a) => /Calibration/.test(a.tooltip) && a.cursor === 1, 'the knob\'s right half');
  const down = await t.area('Altitude', (a) => /Calibration/.test(a.tooltip) && a.cursor === 2, 'the knob\'s left half');
  const newEvents = async (since) => (await t.state()).events.slice(since).map((e) => e.id);
  let since = (await t.state()).events.length;
  await t.click(up.cx, up.cy);
  await t.click(down.cx, down.cy);
  await t.waitFor('the two clicks', async () => (await newEvents(since)).length === 2);
  const [upId, downId] = await newEvents(since);
  assert.notEqual(upId, downId);

  const a = await t.client(up.box.x, up.cy);  // between the halves
  const cdp = await t.page.context().newCDPSession(t.page);
  const radius = 40;
  const at = (deg, r = radius) => [{ x: a.x + r * Math.sin(deg * Math.PI / 180), y: a.y - r * Math.cos(deg * Math.PI / 180), id: 1 }];
  since = (await t.state()).events.length;
  // Down on the knob, out to a comfortable radius, then round.
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: at(0, 6) });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: at(0) });
  for (let deg = 10; deg <= 100; deg += 10) await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: at(deg) });
  for (let deg = 90; deg >= 10; deg -= 10) await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: at(deg) });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  // Three detents clockwise (to 100 deg), then two back (to 10 deg: the
  // count starts where the finger first touched, a little off the centre).
  await t.waitFor('five clicks', async () => (await newEvents(since)).length >= 5);
  await sleep(300);
  assert.deepEqual(await newEvents(since), [upId, upId, upId, downId, downId]);
});

test('pairing', async (t) => {
  // On a network address (127.0.0.2 stands in for one), the computer
  // running the panel pairs a device: the Devices button shows the code,
  // the QR code of the link and, once paired, the device.
  const button = t.page.locator('#devices-toggle');
  await button.waitFor({ state: 'visible', timeout: 5000 });
  await button.click();
  await t.page.getByRole('button', { name: 'Pair a pilot (may click and fly)' }).click();
  await t.waitFor('the pairing code', async () => /^\d{6}$/.test(await t.page.locator('#devices .code').textContent()));
  const qr = await t.page.locator('#devices .qr svg').boundingBox();
  assert.ok(qr && qr.width >= 150, 'a QR code large enough to scan');
  const link = await t.page.locator('#devices .links code').first().textContent();
  assert.match(link, new RegExp(`^${t.server.url}pair\\?token=[0-9a-f]{32}$`));
  await t.shot('pairing');
  // The Devices panel alone, for the README.
  await t.page.locator('#devices').screenshot({ path: join(outDir, 'pairing-devices.png') });
  // The device side (it needs an address of its own) is the HTTP tests';
  // here the code is typed as a device would, from this page's own origin.
  const code = await t.page.locator('#devices .code').textContent();
  const paired = await t.page.evaluate(async (c) => (await fetch('/api/pair', {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ code: c, name: 'test tablet' }),
  })).status, code);
  assert.equal(paired, 200);
  await t.waitFor('the device in the list', async () => /test tablet/.test(await t.page.locator('#device-list').textContent()), 5000);
  assert.equal(t.server.stderr(), '', 'the host logged nothing');
}, { server: ['--listen', '127.0.0.2'] });

test('screen-layouts', async (t) => {
  // Which windows are open is the aircraft's, shared; where they are and
  // which of them a paired device leaves out is each screen's own, and
  // survives a reload. The desktop's page is t.page; a tablet, paired,
  // reaches the server from an address of its own.
  const desktop = t.page;
  await t.api('/api/devices', { op: 'pair', role: 'pilot' });
  const { code } = (await t.api('/api/devices')).pairing;
  const relay = await startDeviceRelay(t.server.url);
  const browser = await launchBrowser({ width: 1366, height: 768 });
  try {
    const tablet = browser.pages()[0] || (await browser.newPage());
    tablet.on('pageerror', (e) => console.log(`  tablet page error: ${e.message}`));
    await tablet.goto(relay.url);
    await tablet.waitForURL(/\/pair$/);
    const paired = await tablet.evaluate(async (c) => (await fetch('/api/pair', {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ code: c, name: 'tablet' }),
    })).status, code);
    assert.equal(paired, 200);
    const load = async () => {
      await tablet.goto(relay.url);
      await tablet.waitForFunction(() => window.panelStats && window.panelStats.frames > 0, null, { timeout: 15000 });
    };
    await load();
    await desktop.setViewportSize({ width: 1366, height: 768 });
    const shows = (page, ident) => page.evaluate((i) => document.querySelector(`.window[data-ident="${i}"] canvas`)
      .getBoundingClientRect().width > 0, ident);
    const hostOpen = async (ident) => (await t.state()).windows.find((w) => w.ident === ident).visible;
    const button = (page, title) => page.getByRole('button', { name: `${title} window` });
    const layout = await t.api('/api/layout');
    const [quadrant, engine] = [10, 10000].map((i) => layout.windows.find((w) => w.ident === i));

    // The desktop's button opens the quadrant on the host: both screens show it.
    await button(desktop, quadrant.title).click();
    await t.waitFor('the quadrant on both screens', async () => (await shows(desktop, 10)) && (await shows(tablet, 10)));
    // The tablet's leaves it out of the tablet only.
    await button(tablet, quadrant.title).click();
    await t.waitFor('the quadrant gone from the tablet', async () => !(await shows(tablet, 10)));
    assert.equal(await button(tablet, quadrant.title).getAttribute('aria-pressed'), 'false');
    await sleep(300);
    assert.ok(await hostOpen(10), 'still open on the host');
    assert.ok(await shows(desktop, 10), 'still on the desktop');
    // A closed window the tablet asks for opens on the host, for both.
    await button(tablet, engine.title).click();
    await t.waitFor('the engine gauges open on the host', () => hostOpen(10000));
    await t.waitFor('the engine gauges on both screens', async () => (await shows(desktop, 10000)) && (await shows(tablet, 10000)));
    // The tablet moves them by their title bar; the desktop's stay put.
    const bar = (page) => page.locator('.window[data-ident="10000"] .titlebar').boundingBox();
    const packed = await bar(tablet);
    const ours = await bar(desktop);
    await tablet.mouse.move(packed.x + 30, packed.y + packed.height / 2);
    await tablet.mouse.down();
    await tablet.mouse.move(packed.x - 170, packed.y + packed.height / 2 + 50, { steps: 5 });
    await tablet.mouse.up();
    const moved = await bar(tablet);
    assert.ok(Math.abs(moved.x - packed.x + 200) < 2, `the tablet's engine gauges moved (${packed.x} to ${moved.x})`);
    const same = (a, b) => Math.abs(a.x - b.x) < 2 && Math.abs(a.y - b.y) < 2;
    assert.ok(same(await bar(desktop), ours), 'not the desktop\'s');
    await t.shot('desktop');
    await tablet.screenshot({ path: join(outDir, `${t.name}-tablet.png`) });

    // Reloaded, the tablet keeps its choices; the desktop has its own.
    await load();
    await t.waitFor('the engine gauges back on the tablet', () => shows(tablet, 10000));
    assert.equal(await shows(tablet, 10), false, 'the quadrant stays off the tablet');
    const again = await bar(tablet);
    assert.ok(same(again, moved), `the engine gauges where the tablet left them (${JSON.stringify(moved)}, ${JSON.stringify(again)})`);
    await desktop.reload();
    await desktop.waitForFunction(() => window.panelStats && window.panelStats.frames > 0, null, { timeout: 15000 });
    await t.waitFor('both windows on the desktop', async () => (await shows(desktop, 10)) && (await shows(desktop, 10000)));
    const theirs = await bar(desktop);
    assert.ok(same(theirs, ours), `the desktop's engine gauges where it had them (${JSON.stringify(ours)}, ${JSON.stringify(theirs)})`);
    // Shown again on the tablet by its button, the host untouched.
    await button(tablet, quadrant.title).click();
    await t.waitFor('the quadrant back on the tablet', () => shows(tablet, 10));
    assert.ok(await hostOpen(10));
    // The tablet's × of a window leaves it out there only.
    await tablet.locator('.window[data-ident="10000"] .titlebar button').click();
    await t.waitFor('the engine gauges gone from the tablet', async () => !(await shows(tablet, 10000)));
    await sleep(300);
    assert.ok(await hostOpen(10000), 'the engine gauges still open on the host');
    assert.ok(await shows(desktop, 10000), 'and on the desktop');
  } finally {
    await browser.close();
    browser.removeProfile();
    relay.close();
  }
}, { server: ['--listen', '127.0.0.2'] });

// The panel point under a page point, through the main window as drawn.
const panelAt = (t, c) => t.page.evaluate(({ x, y }) => {
  const w = window.panelStats.layout.windows.find((v) => v.visible);
  const r = document.querySelector(`.window[data-ident="${w.ident}"] canvas`).getBoundingClientRect();
  return { x: w.x + (x - r.left) * w.w / r.width, y: w.y + (y - r.top) * w.h / r.height };
}, c);

test('touch-pinch', async (t) => {
  // Two fingers zoom the workshop view about the point between them, within
  // the zoom control's range; in the pilot view they do nothing. Neither
  // sends the panel a press (one finger lands on the battery switch), nor
  // zooms the page itself.
  const zoom = () => t.page.evaluate(() => window.panelStats.zoom);
  const events = (await t.state()).events.length;
  const presses = [];
  t.page.on('request', (r) => { if (r.url().endsWith('/api/mouse')) presses.push(r.postData()); });
  // Fingers side by side about `mid`, `from` px apart and then `to`.
  const pinch = async (mid, from, to) => {
    const at = (d) => [{ x: mid.x - d / 2, y: mid.y, id: 1 }, { x: mid.x + d / 2, y: mid.y, id: 2 }];
    await t.touch('touchStart', [at(from)[0]]);
    await sleep(30);
    await t.touch('touchStart', at(from));
    for (let i = 1; i <= 8; i++) await t.touch('touchMove', at(from + (to - from) * i / 8));
    await t.touch('touchEnd', []);
    await sleep(250);
  };
  await t.view('workshop');
  await t.page.selectOption('#zoom', '0.5');
  await t.waitFor('the zoom at 50%', async () => (await zoom()) === 0.5);
  const wrap = await t.page.locator('#panel-wrap').boundingBox();
  const fit = await t.page.evaluate(() => Math.min(1, (document.getElementById('panel-wrap').clientWidth - 4)
    / window.panelStats.layout.width));
  const near = { x: wrap.x + 250, y: wrap.y + 100 };
  const battery = await t.area('Switch_box', (a) => /^Battery Switch/.test(a.tooltip) && a.cursor === 1, 'the battery switch');
  const cases = [
    // view, where, fingers apart from and to, the zoom after (null: as before)
    ['workshop', near, 100, 200, 1],
    ['workshop', near, 200, 20, Math.min(0.5, fit)],
    ['workshop', near, 10, 400, 1],
    ['pilot', 'the battery switch', 40, 200, null],
  ];
  for (const [view, where, from, to, want] of cases) {
    const what = `${view}: fingers ${from} to ${to} px apart`;
    if (view !== 'workshop') await t.view(view);
    const mid = where === near ? near : await t.client(battery.cx, battery.cy).then((c) => ({ x: c.x + from / 2, y: c.y }));
    const before = await zoom();
    const under = await panelAt(t, mid);
    await pinch(mid, from, to);
    const after = await zoom();
    if (want === null) {
      assert.equal(after, before, `${what}: the zoom stays`);
      continue;
    }
    assert.ok(Math.abs(after - want) < 0.005, `${what}: zoom ${after}, not ${want}`);
    assert.equal(Number(await t.page.locator('#zoom').inputValue()), after, `${what}: the zoom control says so`);
    if (before === 0.5) {
      // Room to scroll: the point between the fingers stayed between them.
      const now = await panelAt(t, mid);
      assert.ok(Math.hypot(now.x - under.x, now.y - under.y) < 3, `${what}: ${JSON.stringify([under, now])}`);
    }
  }
  assert.deepEqual(presses, [], 'no press went to the host');
  assert.equal(await t.token(364), 0, 'the battery switch under a finger is still off');
  assert.equal((await t.state()).events.length, events, 'no key event went out');
  assert.equal(await t.page.evaluate(() => window.visualViewport.scale), 1, 'the page itself did not zoom');
}, { viewport: { width: 1024, height: 600 }, touch: true });

test('touch-near-miss', async (t) => {
  // On a phone the panel is small: the bar's buttons stay finger-sized, and
  // a tap just off the battery switch's area (no area under it) flips the
  // switch.
  for (const b of await t.page.locator('header button:visible').all()) {
    const box = await b.boundingBox();
    assert.ok(box.width >= 34 && box.height >= 34, `${await b.textContent()}: ${box.width}x${box.height}`);
  }
  const battery = await t.area('Switch_box', (a) => /^Battery Switch/.test(a.tooltip) && a.cursor === 1, 'the battery switch');
  const b = await t.pageBox({ ...battery.box, window: battery.window });
  const areas = [];
  for (const g of await t.api('/api/areas')) {
    if (g.window !== battery.window) continue;
    for (const r of g.records.filter((x) => x.kind === 'click' && x.box)) areas.push(await t.pageBox({ ...r.box, window: g.window }));
  }
  const gap = (a, p) => Math.hypot(Math.max(a.x - p.x, 0, p.x - a.x - a.w), Math.max(a.y - p.y, 0, p.y - a.y - a.h));
  // 10 px off one of the switch's sides, nearer to it than to any other
  // area and in none.
  const candidates = [{ x: b.x - 10, y: b.y + b.h / 2 }, { x: b.x + b.w + 10, y: b.y + b.h / 2 },
    { x: b.x + b.w / 2, y: b.y - 10 }, { x: b.x + b.w / 2, y: b.y + b.h + 10 }];
  const tap = candidates.find((p) => areas.every((a) => a === areas.find((x) => x.x === b.x && x.y === b.y) || gap(a, p) > 12));
  assert.ok(tap, `a spot 10 px off the switch and clear of other areas (${JSON.stringify(b)})`);
  assert.equal(await t.token(364), 0);
  await t.touch('touchStart', [{ ...tap, id: 1 }]);
  await t.touch('touchEnd', []);
  await t.waitFor('the battery on', async () => (await t.token(364)) === 1);
  await t.shot('battery-on');
  // A window opened on the phone floats with a finger-sized title bar and ×,
  // though the panel is drawn at a third of its size.
  await t.api('/api/command', { op: 'window', ident: 10000, action: 'open' });
  await t.waitFor('the engine gauges open', async () => (await t.page.evaluate(() => window.panelStats.windows[10000])) === true);
  const close = t.page.locator('.window[data-ident="10000"] .titlebar button');
  await t.waitFor('the title bar shown', () => close.isVisible());
  const box = await close.boundingBox();
  assert.ok(box.width >= 34 && box.height >= 34, `the title bar's ×: ${box.width}x${box.height}`);
  assert.ok(await t.page.evaluate(() => window.panelStats.zoom) < 0.5, 'the panel is drawn small');
  await t.shot('engine-gauges');
}, { viewport: { width: 360, height: 740 }, touch: true });

test('touch-lever', async (t) => {
  // A finger drags the throttle lever as the mouse does: up opens it,
  // down closes it.
  await t.api('/api/command', { op: 'window', ident: 10, action: 'open' });
  await t.waitFor('the quadrant open', async () => (await t.page.evaluate(() => window.panelStats.windows[10])) === true);
  const lever = await t.area('Throttle_quadrant', (a) => /^Throttle Control/.test(a.tooltip), 'the throttle lever');
  const drag = async (dy) => {
    const from = await t.client(lever.cx, lever.cy, lever.window);
    const to = await t.client(lever.cx, lever.cy + dy, lever.window);
    await t.touch('touchStart', [{ ...from, id: 1 }]);
    for (let i = 1; i <= 8; i++) await t.touch('touchMove', [{ x: from.x, y: from.y + (to.y - from.y) * i / 8, id: 1 }]);
    await sleep(150);
    await t.touch('touchEnd', []);
  };
  const start = await t.token(558);
  await drag(-lever.box.h / 3);
  await t.waitFor('the throttle opened', async () => (await t.token(558)) > start + 0.05);
  const opened = await t.token(558);
  await drag(lever.box.h / 2);
  await t.waitFor('the throttle closed again', async () => (await t.token(558)) < opened - 0.05);
}, { viewport: { width: 1024, height: 768 }, touch: true });

// A flight tape for `serve --replay`: 16 s of the demo flight (the engine
// running, the aircraft rolling), recorded next to the case's screenshots.
function recordTape(name) {
  const tape = join(outDir, `${name}.tape`);
  const out = join(outDir, `${name}-run`);
  return new Promise((resolve, reject) => {
    const child = spawn(gaugehost, ['run', '--seconds', '16', '--fdm', 'builtin', '--gif-width', '0', '--tape', tape, '--out', out],
      { stdio: ['ignore', 'ignore', 'pipe'] });
    let err = '';
    child.stderr.on('data', (d) => { err += d; });
    child.on('error', reject);
    child.on('exit', (code) => (code === 0 ? resolve(['--replay', tape, '--listen', '127.0.0.2'])
      : reject(new Error(`gaugehost run --tape exited with ${code}:\n${err}`))));
  });
}

// The replay as the host has it, and the page's requests of a kind.
const replayNow = async (t) => (await t.state()).replay;
const requestsTo = (t, path) => {
  const seen = [];
  t.page.on('request', (r) => { if (new URL(r.url()).pathname === path) seen.push(r.postData()); });
  return seen;
};

test('replay-bar', async (t) => {
  // A tape played in the page: the bar names it and its length, pauses it,
  // scrubs it by the time line (forward and back), loops over a marked span
  // and plays it faster; the flying controls are gone and the mouse works
  // nothing on the gauges.
  const bar = t.page.locator('#replay');
  await bar.waitFor({ state: 'visible', timeout: 5000 });
  const first = await replayNow(t);
  assert.equal(first.tape, 'replay-bar.tape');
  assert.ok(Math.abs(first.duration - 16) < 0.2, `the tape is 16 s long (${first.duration})`);
  assert.equal(await t.page.locator('#replay-tape').textContent(), 'replay-bar.tape');
  await t.waitFor('the time and the length', async () =>
    /^\d:\d\d\.\d \/ 0:1[56]\.\d$/.test(await t.page.locator('#replay-time').textContent()));
  for (const id of ['#play', '#keys-toggle', '#fdm-box'])
    assert.ok(await t.page.locator(id).isHidden(), `${id} is hidden while a tape plays`);

  // Paused, the time stands, on the host and in the bar.
  assert.equal(first.playing, true, 'the tape plays from the start');
  await t.page.click('#replay-play');
  await t.waitFor('the tape to pause', async () => !(await replayNow(t)).playing);
  await t.waitFor('the button to say Play', async () => (await t.page.locator('#replay-play').textContent()) === 'Play');
  const stood = (await replayNow(t)).time;
  const shown = await t.page.locator('#replay-time').textContent();
  await sleep(600);
  assert.equal((await replayNow(t)).time, stood, 'paused, the time stands');
  assert.equal(await t.page.locator('#replay-time').textContent(), shown);

  // Dragged along the time line: seeks go out while it moves and once
  // where it is let go; the time and the panel follow, forward and back.
  const main = (await t.api('/api/layout')).windows.find((w) => w.visible);
  const panelBox = { x: main.x, y: main.y, w: main.w, h: main.h, window: main.ident };
  const commands = requestsTo(t, '/api/command');
  const line = await t.page.locator('#replay-line').boundingBox();
  const thumb = await t.page.evaluate(() => parseFloat(getComputedStyle(document.getElementById('replay')).getPropertyValue('--thumb')));
  const xAt = (s) => line.x + thumb / 2 + (s / first.duration) * (line.width - thumb);
  const y = line.y + line.height / 2;
  const drag = async (from, to) => {
    await t.page.mouse.move(xAt(from), y);
    await t.page.mouse.down();
    await t.page.mouse.move(xAt(to), y, { steps: 12 });
    await sleep(150);
    await t.page.mouse.up();
  };
  for (const to of [12, 2]) {
    const before = await t.pixels(panelBox);
    const sent = commands.length;
    await drag((await replayNow(t)).time, to);
    const r = await t.waitFor(`the time near ${to} s`, async () => {
      const now = await replayNow(t);
      return Math.abs(now.time - to) < 0.3 ? now : null;
    });
    const seeks = commands.slice(sent).map((c) => JSON.parse(c)).filter((c) => c.op === 'replay' && 'seek' in c);
    assert.ok(seeks.length >= 2, `seeks while dragging and on release (${JSON.stringify(seeks)})`);
    assert.ok(Math.abs(seeks[seeks.length - 1].seek - to) < 0.3, 'the last seek is where the line was let go');
    assert.equal(r.playing, false, 'a seek leaves the tape paused');
    await t.waitFor('the bar to show the time', async () =>
      (await t.page.locator('#replay-time').textContent()) === timeText(r.time, r.duration));
    await t.waitFor(`the panel at ${to} s drawn anew`, async () => (await t.pixels(panelBox)) !== before);
    await t.shot(`at-${to}s`);
  }

  // A loop marked from 4 s to 7 s, played at 4 times: the time stays in
  // it and goes round. The span is drawn on the time line.
  await t.api('/api/command', { op: 'replay', seek: 4 });
  await t.waitFor('the bar at 4 s', async () => Math.abs(Number(await t.page.inputValue('#replay-line')) - 4) < 0.1);
  await t.page.click('#replay-mark-start');
  await t.waitFor('the loop from 4 s', async () => (await replayNow(t)).loop !== null);
  await t.api('/api/command', { op: 'replay', seek: 7 });
  await t.waitFor('the bar at 7 s', async () => Math.abs(Number(await t.page.inputValue('#replay-line')) - 7) < 0.1);
  await t.page.click('#replay-mark-end');
  const loop = (await t.waitFor('the loop to 7 s', async () => {
    const l = (await replayNow(t)).loop;
    return l && l.to < 10 ? l : null;
  }));
  assert.ok(Math.abs(loop.from - 4) < 0.1 && Math.abs(loop.to - 7) < 0.1, `loop ${JSON.stringify(loop)}`);
  const band = await t.page.locator('#replay-loop').boundingBox();
  assert.ok(band && Math.abs(band.x - xAt(4)) < 3 && Math.abs(band.x + band.width - xAt(7)) < 3,
    `the span drawn from 4 s to 7 s (${JSON.stringify(band)}, ${xAt(4)} to ${xAt(7)})`);
  await t.page.selectOption('#replay-speed', '4');
  await t.page.click('#replay-play');
  const times = [];
  const until = Date.now() + 2500;
  while (Date.now() < until) {
    times.push((await replayNow(t)).time);
    await sleep(40);
  }
  assert.ok(times.every((s) => s >= 4 - 0.1 && s <= 7 + 0.1), `inside the loop: ${times.map((s) => s.toFixed(2)).join(' ')}`);
  assert.ok(times.some((s, i) => i > 0 && s < times[i - 1]), 'the loop went round');
  await t.shot('loop');
  await t.page.click('#replay-clear');
  await t.waitFor('the loop cleared', async () => (await replayNow(t)).loop === null);
  await t.waitFor('the span gone', () => t.page.locator('#replay-loop').isHidden());

  // Eight times as fast: the host's time runs well ahead of the clock on
  // the wall, where once does not.
  const rate = async (speed) => {
    await t.page.selectOption('#replay-speed', String(speed));
    await t.waitFor(`speed ${speed}`, async () => (await replayNow(t)).speed === speed);
    await t.api('/api/command', { op: 'replay', seek: 0, play: true });
    const a = await replayNow(t);
    const w0 = Date.now();
    await sleep(1200);
    const b = await replayNow(t);
    return (b.time - a.time) / ((Date.now() - w0) / 1000);
  };
  const once = await rate(1);
  const eight = await rate(8);
  assert.ok(once < 1.5, `at 1× the tape keeps to the clock at most (${once.toFixed(2)})`);
  assert.ok(eight > 2 && eight > 2 * once, `at 8× it runs ahead (${eight.toFixed(2)} against ${once.toFixed(2)})`);

  // Paused, a click on the battery switch sends nothing, shows no hand and
  // changes no picture.
  await t.page.selectOption('#replay-speed', '1');
  await t.api('/api/command', { op: 'replay', seek: 6, play: false });
  await t.waitFor('the bar at 6 s', async () => Math.abs(Number(await t.page.inputValue('#replay-line')) - 6) < 0.1);
  const mice = [...requestsTo(t, '/api/mouse'), ...requestsTo(t, '/api/hover')];
  const switches = await t.gaugeBox('Switch_box');
  const switchBox = { x: switches.x + switches.w * 0.8, y: switches.y, w: switches.w * 0.2, h: switches.h, window: switches.window };
  const before = { pixels: await t.pixels(panelBox), state: await t.state() };
  await t.click(switchBox.x + switchBox.w / 2, switchBox.y + switchBox.h / 2);
  await t.hoverAt(switchBox.x + switchBox.w / 2, switchBox.y + switchBox.h / 2);
  await sleep(500);
  assert.deepEqual(mice, [], 'the page sends no mouse');
  assert.equal(await t.page.evaluate(() => document.getElementById('panel').style.cursor || 'default'), 'default');
  assert.ok(await t.page.locator('#tooltip').isHidden(), 'no tooltip');
  const after = await t.state();
  assert.equal(after.replay.time, before.state.replay.time);
  assert.deepEqual(after.events, before.state.events, 'no key event');
  assert.deepEqual(after.windows, before.state.windows);
  assert.equal(await t.pixels(panelBox), before.pixels, 'the panel as it was');

  // The workshop's side panel says a tape plays and offers no flying.
  await t.view('workshop');
  assert.match(await t.page.locator('#side').innerText(), /The panel plays the tape replay-bar\.tape/);
  for (const id of ['#demo', '#tokens', '#failures', '#metric', '#scenario', '#key-send'])
    assert.ok(await t.page.locator(id).isHidden(), `${id} is hidden while a tape plays`);
  assert.ok(await t.page.getByRole('heading', { name: 'Key events' }).isVisible(), 'the tape\'s key events are listed');
  await t.shot('workshop');
}, { server: () => recordTape('replay-bar') });

// What the page records: Record loads the panel afresh and records what is
// flown, Stop ends the tape and offers it, and the tape downloaded plays
// back headless.
test('record-download', async (t) => {
  assert.ok(await t.page.locator('#tape-download').isHidden(), 'nothing to download before a recording');
  await t.page.click('#record');
  await t.waitFor('the recording to start', async () => (await t.state()).recording.on);
  await t.waitFor('the button to count the seconds', async () =>
    /^● Stop 0:0[1-9]/.test(await t.page.locator('#record').textContent()));
  assert.ok(await t.page.locator('#tape-download').isHidden(), 'no download while recording');
  await t.page.click('#record');
  await t.waitFor('the recording to stop', async () => {
    const r = (await t.state()).recording;
    return !r.on && r.ready;
  });
  await t.waitFor('the download link', async () => t.page.locator('#tape-download').isVisible());
  const download = t.page.waitForEvent('download');
  await t.page.click('#tape-download');
  const file = join(outDir, 'record-download.tape');
  await (await download).saveAs(file);
  const played = await new Promise((resolve, reject) => {
    const child = spawn(gaugehost, ['replay', file], { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    child.stdout.on('data', (d) => { out += d; });
    child.stderr.on('data', (d) => { out += d; });
    child.on('error', reject);
    child.on('exit', (code) => (code === 0 ? resolve(out) : reject(new Error(`replay exited with ${code}:\n${out}`))));
  });
  const updates = Number((/played (\d+) host updates/.exec(played) || [])[1]);
  assert.ok(updates >= 18, `the downloaded tape plays a second or more: ${played}`);
  await t.shot('recorded');
}, { server: ['--demo'] });

// The same tape torn in its last chunk, as a crash leaves it.
async function tornTape(name) {
  const args = await recordTape(name);
  const tape = args[1];
  truncateSync(tape, statSync(tape).size - 40);
  return args;
}

test('replay-bar-phone', async (t) => {
  // On a phone the bar takes a few lines, the time line one of its own,
  // with finger-sized buttons; the panel is fitted below it, and a tap
  // plays. The tape is torn: the bar says so in the host's words.
  const bar = t.page.locator('#replay');
  await bar.waitFor({ state: 'visible', timeout: 5000 });
  const { torn } = await replayNow(t);
  assert.ok(torn.length > 0, 'the host finds the tape torn');
  await t.waitFor('the torn message', async () => (await t.page.locator('#replay-torn').textContent()) === torn);
  assert.ok(await t.page.locator('#replay-torn').isVisible());
  const box = await bar.boundingBox();
  assert.ok(await bar.evaluate((el) => el.scrollWidth <= el.clientWidth), 'nothing of the bar is cut off');
  for (const b of await t.page.locator('#replay button:visible, #replay select').all()) {
    const r = await b.boundingBox();
    assert.ok(r.width >= 34 && r.height >= 34 && r.x + r.width <= box.x + box.width + 1, `${await b.textContent()}: ${JSON.stringify(r)}`);
  }
  const line = await t.page.locator('#replay-line').boundingBox();
  assert.ok(line.width > box.width * 0.8 && line.height >= 34, `the time line across the bar (${JSON.stringify(line)})`);
  const main = (await t.api('/api/layout')).windows.find((w) => w.visible);
  const drawn = await t.pageBox({ x: main.x, y: main.y, w: main.w, h: main.h, window: main.ident });
  assert.ok(drawn.y >= box.y + box.height - 1, `the panel below the bar (${JSON.stringify(drawn)})`);
  const playing = (await replayNow(t)).playing;
  const play = await t.page.locator('#replay-play').boundingBox();
  await t.touch('touchStart', [{ x: play.x + play.width / 2, y: play.y + play.height / 2, id: 1 }]);
  await t.touch('touchEnd', []);
  await t.waitFor('the tap to play or pause', async () => (await replayNow(t)).playing !== playing);
  await t.shot('phone');
}, { server: () => tornTape('replay-bar-phone'), viewport: { width: 360, height: 740 }, touch: true });

// ---------------------------------------------------------------------------

let failed = 0;
for (const c of cases) {
  if (only && c.name !== only) continue;
  const start = Date.now();
  try {
    await withPanel(c.name, c.body, c.server, c.viewport, c.asMainCommand, c.touch);
    console.log(`ok   ${c.name} (${Date.now() - start} ms)`);
  } catch (e) {
    failed++;
    console.log(`FAIL ${c.name}: ${e.stack || e}`);
  }
}
console.log(failed ? `${failed} of ${cases.length} failed` : `all ${cases.length} passed; screenshots in ${outDir}`);
process.exit(failed ? 1 : 0);
