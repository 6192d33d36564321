#!/usr/bin/env node
// A stand-in for the web plugin's HTTP side, for working on the pages
// without a game server: it serves plugins/web/assets/ and answers the API
// with a small made-up world whose players walk circles.
//
//   node tests/browser/mock-server.js [--port N] [--password TEXT] [--public]
//
// Listens on 127.0.0.1 only. Password defaults to "admin".
'use strict';

const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const path = require('path');

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
};
const port = Number(option('--port', '8193'));
const password = option('--password', 'admin');
const publicMap = args.includes('--public');
const assets = path.resolve(__dirname, '../../plugins/web/assets');
// The plugin's own policy, so that the pages are tried under it here too.
const policy = "default-src 'self'; connect-src 'self' ws: wss:; img-src 'self' data:; frame-ancestors 'none'";
const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8', '.png': 'image/png', '.svg': 'image/svg+xml' };

const sessions = new Map();  // token -> csrf
const started = Date.now();
const bans = ['203.0.113.7', '198.51.100.20'];
const chat = [];
const settings = { name: 'Corvana Freeroam', gamemode: 'Freeroam 1.2', password_set: false, max_players: 32, weather: 1, hour: 12, minute: 0 };
const players = [
  { id: 0, name: 'Alice', colour: '#ffd34e', cx: 120, cy: 240, r: 40, address: '127.0.0.1' },
  { id: 1, name: 'Bob', colour: '#4ec9ff', cx: -820, cy: -460, r: 60, address: '127.0.0.2' },
  { id: 3, name: 'Carla_the_driver', colour: '#ff6e6e', cx: 900, cy: 1200, r: 120, address: '127.0.0.3', vehicle: 4 },
  { id: 7, name: 'dead_dave', colour: '#9ae66e', cx: -1500, cy: 800, r: 0, address: '127.0.0.4', dead: true },
];

function world(signedIn) {
  const t = (Date.now() - started) / 1000;
  const ps = players.map((p, i) => {
    const a = t * 0.4 + i;
    const out = {
      id: p.id, name: p.name, colour: p.colour, health: p.dead ? 0 : 100 - i * 15, armour: i * 20,
      state: p.dead ? 'dead' : p.vehicle ? 'driver' : 'onfoot', vehicle: p.vehicle || 0,
      x: p.cx + p.r * Math.cos(a), y: p.cy + p.r * Math.sin(a), z: 10, ping: 20 + i * 7, score: i * 3,
      connected_s: Math.floor(t) + i * 400,
    };
    if (signedIn) out.address = p.address;
    return out;
  });
  const carla = ps.find((p) => p.vehicle === 4);
  return {
    server: Object.assign({ players: ps.length, uptime_s: Math.floor(t) + 7200 }, settings),
    bounds: { min_x: -2350, max_x: 1550, min_y: -1950, max_y: 1950 },
    players: ps,
    vehicles: [
      { id: 4, model: 132, health: 870, driver: carla ? carla.id : -1, x: carla ? carla.x : 0, y: carla ? carla.y : 0, z: 10 },
      { id: 5, model: 141, health: 1000, driver: -1, x: -300, y: 500, z: 10 },
      { id: 6, model: 150, health: 400, driver: -1, x: 1100, y: -900, z: 10 },
    ],
    pickups: [{ id: 0, model: 408, x: -200, y: 120, z: 10 }, { id: 1, model: 380, x: 400, y: -700, z: 10 }],
    objects: [{ id: 0, model: 6000, x: 50, y: 50, z: 10 }, { id: 1, model: 6001, x: -1000, y: 1300, z: 10 }],
    checkpoints: [{ id: 0, sphere: false, radius: 30, x: 600, y: 300, z: 10 }, { id: 1, sphere: true, radius: 60, x: -1200, y: -1200, z: 10 }],
    blips: [{ id: 0, x: 0, y: -1500, z: 0, colour: '#ff9d3c' }, { id: 1, x: -2000, y: 1600, z: 0, colour: 0x4ea1ffff }],
  };
}

function history() {
  const now = Math.floor(Date.now() / 1000);
  const samples = [];
  for (let i = 359; i >= 0; i--) {
    const t = now - i * 10;
    const load = 0.5 + 0.5 * Math.sin(i / 40);
    samples.push({
      t, players: Math.round(4 + 20 * load), tick_p50_ms: 0.3 + 0.2 * load, tick_p99_ms: 0.9 + 1.5 * load * Math.random(),
      relays_per_s: 2000 * load, bytes_in_per_s: null, bytes_out_per_s: null,
    });
  }
  return { interval_s: 10, samples };
}

function cookie(req) {
  const m = /(?:^|;\s*)tazu_session=([^;]+)/.exec(req.headers.cookie || '');
  return m && sessions.has(m[1]) ? m[1] : null;
}

function send(res, status, body, headers) {
  const text = JSON.stringify(body);
  res.writeHead(status, Object.assign({ 'Content-Type': 'application/json', 'Cache-Control': 'no-store', 'Content-Security-Policy': policy }, headers || {}));
  res.end(text);
}

function readBody(req) {
  return new Promise((resolve) => {
    let data = '';
    req.on('data', (c) => { data += c; if (data.length > 65536) req.destroy(); });
    req.on('end', () => { try { resolve(JSON.parse(data || '{}')); } catch (e) { resolve(null); } });
  });
}

const sockets = new Set();

function pushChat(line) {
  chat.push(line);
  if (chat.length > 200) chat.shift();
  broadcast(Object.assign({ type: 'chat' }, line), () => true);
}

function wsFrame(text) {
  const payload = Buffer.from(text);
  let head;
  if (payload.length < 126) head = Buffer.from([0x81, payload.length]);
  else if (payload.length < 65536) { head = Buffer.alloc(4); head[0] = 0x81; head[1] = 126; head.writeUInt16BE(payload.length, 2); }
  else { head = Buffer.alloc(10); head[0] = 0x81; head[1] = 127; head.writeBigUInt64BE(BigInt(payload.length), 2); }
  return Buffer.concat([head, payload]);
}

function broadcast(message, who) {
  for (const s of sockets) if (who(s)) s.write(wsFrame(JSON.stringify(message)));
}

setInterval(() => {
  for (const s of sockets) s.write(wsFrame(JSON.stringify(Object.assign({ type: 'state' }, world(s.signedIn)))));
}, 200);

setInterval(() => {
  const p = players[Math.floor(Math.random() * players.length)];
  pushChat({ time: Math.floor(Date.now() / 1000), id: p.id, name: p.name, text: 'hello from ' + p.name });
}, 7000);

const server = http.createServer(async (req, res) => {
  const url = new URL(req.url, 'http://localhost');
  const token = cookie(req);
  const signedIn = !!token;
  if (url.pathname.startsWith('/api/')) {
    const route = req.method + ' ' + url.pathname;
    if (route === 'GET /api/session') return send(res, 200, { signed_in: signedIn, csrf: signedIn ? sessions.get(token) : '', public_map: publicMap, login_enabled: true });
    if (route === 'POST /api/login') {
      const body = await readBody(req);
      if (!body || body.password !== password) return send(res, 401, { error: 'wrong password' });
      const t = crypto.randomBytes(16).toString('hex');
      const csrf = crypto.randomBytes(16).toString('hex');
      sessions.set(t, csrf);
      return send(res, 200, { csrf }, { 'Set-Cookie': 'tazu_session=' + t + '; HttpOnly; SameSite=Strict; Path=/' });
    }
    if (route === 'GET /api/state') return signedIn || publicMap ? send(res, 200, world(signedIn)) : send(res, 401, { error: 'not signed in' });
    if (!signedIn) return send(res, 401, { error: 'not signed in' });
    if (req.method === 'POST' && req.headers['x-csrf-token'] !== sessions.get(token)) return send(res, 403, { error: 'bad csrf token' });
    const body = req.method === 'POST' ? await readBody(req) : {};
    if (body === null) return send(res, 400, { error: 'bad json' });
    switch (route) {
      case 'POST /api/logout': sessions.delete(token); return send(res, 200, {});
      case 'GET /api/bans': return send(res, 200, { bans });
      case 'GET /api/plugins': return send(res, 200, { plugins: [{ name: 'tazu-web', version: '1.0' }, { name: 'freeroam', version: '1.2' }] });
      case 'GET /api/chat': return send(res, 200, { lines: chat });
      case 'GET /api/history': return send(res, 200, history());
      case 'POST /api/say': pushChat({ time: Math.floor(Date.now() / 1000), id: -1, name: '', text: String(body.text) }); return send(res, 200, {});
      case 'POST /api/message': return send(res, 200, {});
      case 'POST /api/kick':
      case 'POST /api/ban': {
        const i = players.findIndex((p) => p.id === body.id);
        if (i < 0) return send(res, 404, { error: 'no such player' });
        if (route === 'POST /api/ban') bans.push(players[i].address);
        players.splice(i, 1);
        return send(res, 200, {});
      }
      case 'POST /api/unban': {
        const i = bans.indexOf(body.address);
        if (i < 0) return send(res, 404, { error: 'not banned' });
        bans.splice(i, 1);
        return send(res, 200, {});
      }
      case 'POST /api/settings': {
        const v = String(body.value);
        if (body.key === 'servername') settings.name = v;
        else if (body.key === 'gamemode') settings.gamemode = v;
        else if (body.key === 'password') settings.password_set = v !== '';
        else if (body.key === 'maxplayers') settings.max_players = Number(v);
        else if (body.key === 'weather') settings.weather = Number(v);
        else if (body.key === 'time') { const [h, m] = v.split(':'); settings.hour = Number(h); settings.minute = Number(m); }
        else return send(res, 400, { error: 'unknown setting' });
        return send(res, 200, {});
      }
      default: return send(res, 404, { error: 'not found' });
    }
  }
  const name = url.pathname === '/' ? 'index.html' : url.pathname.slice(1);
  if (!/^[A-Za-z0-9._-]+$/.test(name) || name.startsWith('.')) { res.writeHead(404); return res.end(); }
  fs.readFile(path.join(assets, name), (err, data) => {
    if (err) { res.writeHead(404); return res.end('not found'); }
    res.writeHead(200, { 'Content-Type': types[path.extname(name)] || 'application/octet-stream', 'Content-Security-Policy': policy });
    res.end(data);
  });
});

server.on('upgrade', (req, socket) => {
  const token = cookie(req);
  if (new URL(req.url, 'http://localhost').pathname !== '/ws' || (!token && !publicMap)) {
    socket.end('HTTP/1.1 401 Unauthorized\r\n\r\n');
    return;
  }
  const accept = crypto.createHash('sha1').update(req.headers['sec-websocket-key'] + '258EAFA5-E914-47DA-95CA-C5AB0DC85B11').digest('base64');
  socket.write('HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ' + accept + '\r\n\r\n');
  socket.signedIn = !!token;
  sockets.add(socket);
  socket.on('data', (d) => { if ((d[0] & 0x0f) === 8) socket.end(); });
  socket.on('close', () => sockets.delete(socket));
  socket.on('error', () => sockets.delete(socket));
});

server.listen(port, '127.0.0.1', () => console.log('mock web server on http://127.0.0.1:' + port + '/ (password "' + password + '")'));
