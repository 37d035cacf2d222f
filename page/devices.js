// Devices on the network (serve --listen): on the computer running the
// panel, a Devices button opens the pairing code, its QR code and link, the
// paired devices with their role and last activity, and the addresses
// refused for wrong codes. The host answers /api/devices only there, and
// only then does the button show.
import { $, postJson, showMessage } from './page.js';

const POLL_MS = 2000;
let timer = null;

function ago(seconds) {
  if (seconds < 5) return 'now';
  if (seconds < 90) return `${Math.round(seconds)} s ago`;
  return `${Math.round(seconds / 60)} min ago`;
}

async function ask(body) {
  const r = await postJson('/api/devices', body);
  if (!r.ok) showMessage(`error: ${(await r.json()).error}`);
  await refresh();
}

function pairingBox(pairing) {
  const box = $('pairing');
  box.replaceChildren();
  if (!pairing) {
    const p = document.createElement('p');
    p.textContent = 'Pair a tablet, phone or other screen on this network:';
    const row = document.createElement('div');
    row.className = 'row';
    for (const role of ['viewer', 'pilot']) {
      const b = document.createElement('button');
      b.textContent = role === 'viewer' ? 'Pair a viewer (looks only)' : 'Pair a pilot (may click and fly)';
      b.onclick = () => ask({ op: 'pair', role });
      row.append(b);
    }
    box.append(p, row);
    return;
  }
  const qr = document.createElement('div');
  qr.className = 'qr';
  // The host's own SVG of its own link: no markup from elsewhere.
  qr.innerHTML = pairing.qr_svg;
  const code = document.createElement('div');
  code.className = 'code';
  code.textContent = pairing.code;
  const how = document.createElement('p');
  how.textContent = `Scan the code, or open ${pairing.links[0] ? new URL(pairing.links[0]).origin : 'this host'}/pair `
    + `on the device and type the six digits. It pairs one device as a ${pairing.role}, `
    + `for ${Math.ceil(pairing.seconds_left / 60)} more min.`;
  const links = document.createElement('p');
  links.className = 'links';
  for (const l of pairing.links) links.append(Object.assign(document.createElement('code'), { textContent: l }), ' ');
  const cancel = document.createElement('button');
  cancel.textContent = 'Cancel pairing';
  cancel.onclick = () => ask({ op: 'end_pairing' });
  box.append(qr, code, how, links, cancel);
}

function deviceRows(devices) {
  const body = $('device-list').tBodies[0];
  body.replaceChildren();
  for (const d of devices) {
    const tr = body.insertRow();
    tr.insertCell().textContent = d.name;
    tr.insertCell().textContent = d.address;
    const role = document.createElement('select');
    for (const r of ['viewer', 'pilot']) role.add(new Option(r, r, false, r === d.role));
    role.onchange = () => ask({ op: 'role', id: d.id, role: role.value });
    tr.insertCell().append(role);
    tr.insertCell().textContent = ago(d.idle_seconds);
    const revoke = document.createElement('button');
    revoke.textContent = 'Revoke';
    revoke.onclick = () => ask({ op: 'revoke', id: d.id });
    tr.insertCell().append(revoke);
  }
  $('device-none').hidden = devices.length > 0;
  $('device-list').hidden = devices.length === 0;
}

async function refresh() {
  const r = await fetch('/api/devices');
  if (!r.ok) return;
  const d = await r.json();
  pairingBox(d.pairing);
  deviceRows(d.devices);
  $('lockouts').textContent = d.lockouts
    .map((l) => `${l.address} refused for ${Math.ceil(l.seconds_left / 60)} min after wrong codes`).join('; ');
}

// Whether this page is the desktop's: a paired device is refused the
// list (403); a page on a server for this machine alone is the desktop's.
export async function offerDevices() {
  let d;
  try {
    const r = await fetch('/api/devices');
    if (!r.ok) return r.status !== 403;
    d = await r.json();
  } catch {
    return true;
  }
  if (!d.network) return true;
  const button = $('devices-toggle');
  button.hidden = false;
  button.onclick = () => {
    const panel = $('devices');
    panel.hidden = !panel.hidden;
    clearInterval(timer);
    if (!panel.hidden) {
      refresh();
      timer = setInterval(refresh, POLL_MS);
    }
  };
  return true;
}
