#!/usr/bin/env node
// The admin pages end to end in a real Chromium: a tazu-server with the web
// plugin, two walking game clients, and the pages driven as a person would.
// It signs in, finds both clients on the map where they walk and sees them
// move, sends a server message that the clients receive, and kicks one from
// the map's details panel; the client is disconnected with the kick. Then
// from the other views: a private message, a new server name, a ban and
// its unban.
// Screenshots go to the output folder (web-map.png, and web-failure.png
// when a step fails).
//
//   node web_pages_test.js --server PATH --plugin PATH --walkers PATH --hash PATH --out DIR
//
// --hash is tazu-web-passwd. With --lua PATH (tazu-lua.so) and --script
// FILE the server also loads that script, which builds entities of every
// kind the map draws (world.lua here); the test then finds each of them on
// the map at its place.
//
// Exit status 0 when every step passed, 1 when one failed, 77 (skipped)
// when no Chromium is installed.
'use strict';

const { spawn, spawnSync } = require('child_process');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');

const SKIP = 77;
const PASSWORD = 'correct horse battery staple';
const WALKERS = { Alice: { x: 300, y: 400 }, Bob: { x: -900, y: -600 } };
const RADIUS = 12;          // the walkers' circle
// What world.lua builds: kind and place of each.
const ENTITIES = [
  ['vehicle', 420, 380], ['vehicle', -700, 900], ['pickup', -300, -200], ['object', 800, -700],
  ['checkpoint', 1000, 1200], ['blip', -1500, 1400],
];
const DEADLINE = 30000;     // generous: the machine may be busy

function option(name) {
  const i = process.argv.indexOf(name);
  return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : null;
}

function onPath(names) {
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of names) {
      const file = path.join(dir || '.', name);
      try { fs.accessSync(file, fs.constants.X_OK); return file; } catch (e) { /* next */ }
    }
  }
  return null;
}

function sleep(ms) { return new Promise((resolve) => setTimeout(resolve, ms)); }

// Polls `probe` until it returns something truthy; fails with `what` after
// the deadline. Returns what the probe returned.
async function waitFor(what, probe, ms = DEADLINE) {
  const until = Date.now() + ms;
  let last;
  while (Date.now() < until) {
    last = await probe();
    if (last) return last;
    await sleep(100);
  }
  throw new Error('timed out waiting for ' + what);
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
  });
}

function step(text) { console.log('ok - ' + text); }

// A child whose output lines are kept for waiting on.
function start(file, args, cwd) {
  const child = spawn(file, args, { cwd, stdio: ['pipe', 'pipe', 'pipe'] });
  child.lines = [];
  child.text = '';
  let pending = '';
  const take = (chunk) => {
    child.text += chunk;
    pending += chunk;
    let end;
    while ((end = pending.indexOf('\n')) >= 0) {
      child.lines.push(pending.slice(0, end));
      pending = pending.slice(end + 1);
    }
  };
  child.stdout.setEncoding('utf8').on('data', take);
  child.stderr.setEncoding('utf8').on('data', take);
  child.exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  child.on('exit', () => { child.gone = true; });
  child.on('error', (e) => { child.text += '\n[could not start: ' + e.message + ']'; child.gone = true; });
  return child;
}

// Closes the child's standard input, sends `signal` if given, and waits for
// it to end (killing it after 20 s). Returns how it ended.
async function stop(child, signal) {
  if (!child) return null;
  if (!child.gone) {
    try { child.stdin.end(); } catch (e) { /* closed */ }
    if (signal) child.kill(signal);
  }
  const timer = setTimeout(() => { if (!child.gone) child.kill('SIGKILL'); }, 20000);
  const how = await child.exited;
  clearTimeout(timer);
  return how;
}

async function main() {
  const serverPath = option('--server');
  const pluginPath = option('--plugin');
  const walkersPath = option('--walkers');
  const hashPath = option('--hash');
  const outDir = option('--out') || process.cwd();
  const luaPath = option('--lua');
  const scriptPath = option('--script');
  if (!serverPath || !pluginPath || !walkersPath || !hashPath) {
    console.error('usage: web_pages_test.js --server PATH --plugin PATH --walkers PATH --hash PATH [--out DIR]');
    return 2;
  }
  const chromiumPath = onPath(['chromium', 'chromium-browser']);
  if (!chromiumPath) {
    console.log('skipped: no chromium on PATH (scripts/setup-debian.sh installs it)');
    return SKIP;
  }
  let chromium;
  try {
    ({ chromium } = require('playwright-core'));
  } catch (e) {
    console.error('playwright-core is missing: run scripts/setup-debian.sh (it installs it into tests/browser/node_modules)');
    return 1;
  }
  fs.mkdirSync(outDir, { recursive: true });

  // The server's folder: its configuration, the plugin and the web settings.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tazu-web-pages-'));
  const gamePort = await freePort();
  const webPort = await freePort();
  // The hashing tool prints the line for web.cfg: "password_hash HASH".
  const hashed = spawnSync(hashPath, [], { input: PASSWORD + '\n', encoding: 'utf8' });
  const hash = (hashed.stdout || '').trim().split('\n').pop().replace(/^password_hash\s+/, '');
  if (hashed.status !== 0 || !hash.startsWith('$argon2id$')) {
    console.error('could not hash the password: ' + (hashed.stderr || hashed.stdout || hashed.error));
    return 1;
  }
  fs.mkdirSync(path.join(dir, 'plugins'));
  fs.copyFileSync(pluginPath, path.join(dir, 'plugins', 'tazu-web.so'));
  let plugins = 'tazu-web';
  if (luaPath && scriptPath) {
    fs.copyFileSync(luaPath, path.join(dir, 'plugins', 'tazu-lua.so'));
    fs.mkdirSync(path.join(dir, 'scripts'));
    fs.copyFileSync(scriptPath, path.join(dir, 'scripts', 'world.lua'));
    plugins += ' tazu-lua';
  }
  fs.writeFileSync(path.join(dir, 'server.cfg'), 'port ' + gamePort + '\nplugins ' + plugins + '\nservername Corvana test server\n');
  fs.writeFileSync(path.join(dir, 'web.cfg'), 'bind 127.0.0.1\nport ' + webPort + '\npassword_hash ' + hash + '\n');
  const base = 'http://127.0.0.1:' + webPort + '/';

  let server = null, walkers = null, browser = null, page = null;
  const log = () => { try { return fs.readFileSync(path.join(dir, 'server_log.txt'), 'utf8'); } catch (e) { return ''; } };
  try {
    server = start(serverPath, ['-allow-server-runas-root'], dir);
    await waitFor('the web plugin to answer /healthz', async () => {
      if (server.gone) throw new Error('the server ended at start-up');
      try { const r = await fetch(base + 'healthz'); return r.status === 200; } catch (e) { return false; }
    });
    step('server with the web plugin is up');

    walkers = start(walkersPath, ['127.0.0.1', String(gamePort), ...Object.entries(WALKERS).map(([n, p]) => n + ':' + p.x + ':' + p.y), '--seconds', '170'], dir);
    await waitFor('both walkers to spawn', () => Object.keys(WALKERS).every((n) => walkers.lines.includes('spawned ' + n)));
    step('two clients joined and spawned');

    browser = await chromium.launch({
      executablePath: chromiumPath,
      args: ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-gpu', '--disable-quic'],
    });
    page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    // Script errors, refused resources and policy violations all show as
    // console errors.
    const pageErrors = [];
    page.on('pageerror', (e) => pageErrors.push(e.message));
    page.on('console', (m) => { if (m.type() === 'error') pageErrors.push(m.text()); });

    // A wrong password first: the page says so and stays on the sign-in.
    await page.goto(base);
    await page.waitForSelector('#password', { state: 'visible', timeout: DEADLINE });
    await page.fill('#password', 'not the password');
    await page.click('#login-submit');
    await waitFor('the wrong password to be refused', async () => (await page.textContent('#login-error')) === 'Wrong password.');
    if (await page.$('body.admin')) throw new Error('signed in with a wrong password');
    // The failed sign-in answers 401, which the console reports as a refused resource.
    pageErrors.length = 0;
    step('a wrong password is refused on the page');

    // Sign in.
    await page.fill('#password', PASSWORD);
    await page.click('#login-submit');
    await page.waitForSelector('body.admin', { timeout: DEADLINE });
    await page.waitForSelector('#link.up', { timeout: DEADLINE });
    step('signed in; the live feed is up');

    // Both clients on the map near their points, drawn in their colour.
    const seen = async () => page.evaluate(() => {
      const canvas = document.getElementById('map');
      const g = canvas.getContext('2d');
      const dpr = window.devicePixelRatio || 1;
      return window.tazuMap.markers().filter((m) => m.kind === 'player').map((m) => {
        const d = g.getImageData(Math.round(m.sx * dpr), Math.round(m.sy * dpr), 1, 1).data;
        return Object.assign(m, { pixel: [d[0], d[1], d[2]] });
      });
    });
    const nearHome = (m) => {
      const home = WALKERS[m.name];
      return home && Math.hypot(m.x - home.x, m.y - home.y) <= RADIUS + 2;
    };
    const first = await waitFor('both clients on the map at their points', async () => {
      const players = await seen();
      const found = Object.keys(WALKERS).map((n) => players.find((m) => m.name === n && nearHome(m)));
      return found.every(Boolean) && found;
    });
    for (const m of first) {
      // The marker is a disc filled with the player's colour.
      const want = [1, 3, 5].map((i) => parseInt(m.colour.slice(i, i + 2), 16));
      if (want.some((c, i) => Math.abs(c - m.pixel[i]) > 40)) {
        throw new Error(m.name + ' is not drawn at ' + m.sx.toFixed(0) + ',' + m.sy.toFixed(0) + ': pixel ' + m.pixel + ', colour ' + m.colour);
      }
    }
    step('both clients are drawn on the map at their positions');

    if (luaPath && scriptPath) {
      const markers = await page.evaluate(() => window.tazuMap.markers());
      for (const [kind, x, y] of ENTITIES) {
        if (!markers.some((m) => m.kind === kind && Math.hypot(m.x - x, m.y - y) < 1)) {
          throw new Error('no ' + kind + ' on the map at ' + x + ', ' + y);
        }
      }
      step('vehicles, a pickup, an object, a checkpoint and a blip are on the map at their places');
    }

    await waitFor('both clients to move on the map', async () => {
      const now = await seen();
      return first.every((before) => {
        const after = now.find((m) => m.id === before.id);
        return after && nearHome(after) && Math.hypot(after.x - before.x, after.y - before.y) > 2 &&
          Math.hypot(after.sx - before.sx, after.sy - before.sy) > 0.2;
      });
    });
    step('both clients move on the map');

    // A server message from the chat view reaches the clients.
    await page.click('[data-tab="chat"]');
    const line = 'Hello from the web admin ' + process.pid;
    await page.fill('#chat-text', line);
    await page.press('#chat-text', 'Enter');
    await waitFor('the clients to receive the server message', () =>
      Object.keys(WALKERS).every((n) => walkers.lines.some((l) => l.startsWith('message ' + n + ' ') && l.includes(line))));
    await waitFor('the server message in the chat log', async () =>
      (await page.$$eval('#chat-log li.server', (items) => items.map((li) => li.textContent))).some((t) => t.includes('Server' + line)));
    step('a server message sent from the chat view reached both clients and shows in the log');

    // Kick Bob from the map's details panel.
    await page.click('[data-tab="map"]');
    const box = await page.locator('#map').boundingBox();
    await waitFor('the details panel of Bob', async () => {
      const bob = (await seen()).find((m) => m.name === 'Bob');
      if (!bob) return false;
      await page.mouse.click(box.x + bob.sx, box.y + bob.sy);
      const title = await page.textContent('#details-title');
      return (await page.isVisible('#details')) && title.startsWith('Bob');
    });
    await page.screenshot({ path: path.join(outDir, 'web-map.png') });
    step('clicking Bob on the map shows his details (screenshot ' + path.join(outDir, 'web-map.png') + ')');

    await page.click('#details-actions [data-act="kick"]');
    await page.waitForSelector('#dialog:not(.hidden)', { timeout: DEADLINE });
    await page.fill('#dialog-input', 'testing the kick');
    await page.click('#dialog-ok');
    await waitFor('Bob to be kicked', () => walkers.lines.includes('kicked Bob'));
    await waitFor('Bob to leave the map', async () => {
      const names = (await seen()).map((m) => m.name);
      return !names.includes('Bob') && names.includes('Alice');
    });
    if (walkers.lines.includes('kicked Alice') || walkers.lines.includes('disconnected Alice')) throw new Error('Alice was disconnected too');
    step('Bob was kicked from the map and left it; Alice stayed');

    // The Players view: a private message, then a ban, of Alice.
    const alice = (await seen()).find((m) => m.name === 'Alice');
    await page.click('[data-tab="players"]');
    const row = '#players-table tr[data-id="' + alice.id + '"]';
    await page.waitForSelector(row, { timeout: DEADLINE });
    if (await page.$('#players-table tr[data-id="' + first.find((m) => m.name === 'Bob').id + '"]')) throw new Error('Bob is still listed');
    const address = (await page.textContent(row + ' td.mono')).trim();
    if (address !== '127.0.0.1') throw new Error('Alice\'s address reads "' + address + '"');
    const note = 'A word in private ' + process.pid;
    await page.click(row + ' [data-act="message"]');
    await page.fill('#dialog-input', note);
    await page.click('#dialog-ok');
    await waitFor('Alice to receive the private message', () => walkers.lines.some((l) => l === 'message Alice ' + note));
    step('a private message from the Players view reached Alice');

    // The Server view: a new name shows in the page's header.
    await page.click('[data-tab="server"]');
    await page.fill('#set-servername', 'Renamed from the web');
    await page.click('[data-save="servername"]');
    await waitFor('the new server name in the header', async () => (await page.textContent('#server-name')) === 'Renamed from the web');
    step('the server name set in the Server view is the server\'s');

    await page.click('[data-tab="players"]');
    await page.click(row + ' [data-act="ban"]');
    await page.click('#dialog-ok');
    await waitFor('Alice to be banned', () => walkers.lines.includes('banned Alice'));
    await page.click('[data-tab="server"]');
    const banned = '#bans li:has-text("127.0.0.1")';
    await page.waitForSelector(banned, { timeout: DEADLINE });
    await page.click(banned + ' button');
    await page.waitForSelector(banned, { state: 'detached', timeout: DEADLINE });
    await page.waitForSelector('#bans-empty:not(.hidden)', { timeout: DEADLINE });
    step('Alice banned from the Players view, listed and unbanned in the Server view');

    if (pageErrors.length) throw new Error('the page reported errors: ' + pageErrors.join('; '));

    // Both end cleanly: the walkers when their input closes, the server on
    // SIGTERM (under the sanitizers a report makes the exit status non-zero).
    await browser.close();
    browser = null;
    const walkersEnd = await stop(walkers);
    if (walkersEnd.code !== 0) throw new Error('the walkers ended with ' + JSON.stringify(walkersEnd));
    const serverEnd = await stop(server, 'SIGTERM');
    if (serverEnd.code !== 0) throw new Error('the server ended with ' + JSON.stringify(serverEnd));
    step('the server and the clients shut down cleanly');
    return 0;
  } catch (e) {
    console.error('not ok - ' + e.message);
    if (page) {
      await page.screenshot({ path: path.join(outDir, 'web-failure.png') }).catch(() => {});
      // What the page had against what the server says now.
      const seenByPage = await page.evaluate(() => ({
        link: document.getElementById('link').textContent,
        players: window.tazuMap.markers().filter((m) => m.kind === 'player'),
      })).catch((err) => 'unreadable: ' + err.message);
      console.error('--- the page\n' + JSON.stringify(seenByPage));
      const state = await page.evaluate(() => fetch('/api/state').then((r) => r.text())).catch((err) => 'unreadable: ' + err.message);
      console.error('--- /api/state\n' + state);
    }
    console.error('--- walkers\n' + (walkers ? walkers.text : '') + '\n--- server output\n' + (server ? server.text : '') + '\n--- server log\n' + log());
    return 1;
  } finally {
    if (browser) await browser.close().catch(() => {});
    await stop(walkers, 'SIGTERM');
    await stop(server, 'SIGTERM');
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

main().then((code) => process.exit(code), (e) => { console.error(e); process.exit(1); });
