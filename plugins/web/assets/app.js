// The admin pages: a live map fed by the server's WebSocket, and the
// players, chat, server and graphs views for a signed-in administrator.
// Everything a player or plugin can name (names, chat, plugin fields) is
// put into the page as text, never as markup.
(function () {
  'use strict';

  const $ = (id) => document.getElementById(id);

  const S = {
    session: { signed_in: false, csrf: '', public_map: false, login_enabled: false },
    state: null,
    ws: null,
    wsTimer: null,
    wsRetry: 0,
    tab: 'map',
    selected: null,          // { kind, id } shown in the details panel
    markers: [],             // what the map drew last, for clicks and tests
    view: null,              // { cx, cy, scale } world centre and pixels per unit
    layers: { players: true, vehicles: true, pickups: true, objects: true, checkpoints: true, blips: true, names: true },
    drawPending: false,
    historyTimer: null,
    dirty: {},               // settings being edited, not overwritten by updates
  };

  // ---------------------------------------------------------------- helpers

  function el(tag, attrs, children) {
    const node = document.createElement(tag);
    if (attrs) {
      for (const [k, v] of Object.entries(attrs)) {
        if (v === undefined || v === null) continue;
        if (k === 'text') node.textContent = String(v);
        else if (k === 'class') node.className = v;
        // Through the style object: the pages' policy refuses inline style attributes.
        else if (k === 'style') Object.assign(node.style, v);
        else if (k.startsWith('on')) node.addEventListener(k.slice(2), v);
        else node.setAttribute(k, String(v));
      }
    }
    for (const c of children || []) if (c !== null && c !== undefined) node.append(c);
    return node;
  }

  function num(v) {
    const n = Number(v);
    return Number.isFinite(n) ? n : 0;
  }

  // Colours come as "#rrggbb" or as a number: 24-bit RGB, or 32-bit RGBA
  // with red in the top byte.
  function colour(c, fallback) {
    if (typeof c === 'string' && /^#[0-9a-fA-F]{6}$/.test(c)) return c;
    if (typeof c === 'number' && Number.isFinite(c) && c >= 0) {
      const rgb = c > 0xFFFFFF ? (c >>> 8) & 0xFFFFFF : c;
      return '#' + rgb.toString(16).padStart(6, '0');
    }
    return fallback;
  }

  function duration(seconds) {
    let s = Math.max(0, Math.floor(num(seconds)));
    const d = Math.floor(s / 86400); s -= d * 86400;
    const h = Math.floor(s / 3600); s -= h * 3600;
    const m = Math.floor(s / 60); s -= m * 60;
    if (d) return d + ' d ' + h + ' h';
    if (h) return h + ' h ' + m + ' min';
    if (m) return m + ' min ' + s + ' s';
    return s + ' s';
  }

  const two = (n) => String(n).padStart(2, '0');

  function clock(unixSeconds) {
    const t = new Date(num(unixSeconds) * 1000);
    return two(t.getHours()) + ':' + two(t.getMinutes()) + ':' + two(t.getSeconds());
  }

  const fixed = (v) => num(v).toFixed(1);

  let toastTimer = null;
  function toast(text, bad) {
    const t = $('toast');
    t.textContent = text;
    t.classList.toggle('bad', !!bad);
    t.classList.remove('hidden');
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => t.classList.add('hidden'), bad ? 6000 : 3000);
  }

  // One request to the server's API. Never throws: the answer says whether
  // it worked and carries the JSON body (or an error text).
  async function api(method, path, body) {
    const options = { method, headers: {}, credentials: 'same-origin', cache: 'no-store' };
    if (body !== undefined) {
      options.headers['Content-Type'] = 'application/json';
      options.body = JSON.stringify(body);
    }
    if (method !== 'GET' && S.session.csrf) options.headers['X-CSRF-Token'] = S.session.csrf;
    let response;
    try {
      response = await fetch(path, options);
    } catch (e) {
      return { ok: false, status: 0, data: { error: 'the server cannot be reached' } };
    }
    let data = {};
    try { data = await response.json(); } catch (e) { data = {}; }
    if (!data || typeof data !== 'object') data = {};
    if (!response.ok && !data.error) data.error = 'the server answered ' + response.status;
    if (response.status === 401 && path !== '/api/login' && S.session.signed_in) {
      signedOut('Your session has ended. Sign in again.');
    }
    return { ok: response.ok, status: response.status, data };
  }

  // Runs an admin action and tells how it went.
  async function act(path, body, done) {
    const r = await api('POST', path, body);
    if (r.ok) {
      if (done) toast(done);
    } else if (r.status !== 401) {
      toast('Not done: ' + r.data.error, true);
    }
    return r.ok;
  }

  // ------------------------------------------------------------- dialogs

  // A small modal: resolves to the text typed (or '' without an input), or
  // null when cancelled.
  function ask(opts) {
    return new Promise((resolve) => {
      const box = $('dialog');
      const form = $('dialog-form');
      const input = $('dialog-input');
      const ok = $('dialog-ok');
      $('dialog-title').textContent = opts.title;
      $('dialog-text').textContent = opts.text || '';
      input.classList.toggle('hidden', !opts.input);
      input.value = '';
      input.placeholder = opts.placeholder || '';
      input.required = !!opts.required;
      ok.textContent = opts.ok || 'OK';
      ok.classList.toggle('danger', !!opts.danger);
      box.classList.remove('hidden');
      (opts.input ? input : ok).focus();
      const finish = (value) => {
        box.classList.add('hidden');
        form.removeEventListener('submit', onSubmit);
        $('dialog-cancel').removeEventListener('click', onCancel);
        document.removeEventListener('keydown', onKey);
        resolve(value);
      };
      const onSubmit = (e) => { e.preventDefault(); finish(opts.input ? input.value : ''); };
      const onCancel = () => finish(null);
      const onKey = (e) => { if (e.key === 'Escape') finish(null); };
      form.addEventListener('submit', onSubmit);
      $('dialog-cancel').addEventListener('click', onCancel);
      document.addEventListener('keydown', onKey);
    });
  }

  function playerName(id) {
    const p = findPlayer(id);
    return p ? p.name + ' (' + p.id + ')' : 'player ' + id;
  }

  async function kick(id) {
    const who = playerName(id);
    const reason = await ask({ title: 'Kick ' + who, text: 'The player is disconnected from the server.', input: true,
      placeholder: 'Reason (optional)', ok: 'Kick', danger: true });
    if (reason === null) return;
    await act('/api/kick', { id, reason: reason.trim() }, who + ' was kicked.');
  }

  async function ban(id) {
    const who = playerName(id);
    const answer = await ask({ title: 'Ban ' + who, text: 'The player\'s address is banned and the player is disconnected.',
      ok: 'Ban', danger: true });
    if (answer === null) return;
    if (await act('/api/ban', { id }, who + ' was banned.') && S.tab === 'server') loadBans();
  }

  async function message(id) {
    const who = playerName(id);
    const text = await ask({ title: 'Message to ' + who, input: true, required: true, placeholder: 'Private message', ok: 'Send' });
    if (text === null || !text.trim()) return;
    await act('/api/message', { id, text: text.trim() }, 'Message sent to ' + who + '.');
  }

  function playerActions(id, small) {
    const cls = small ? 'small' : '';
    return [
      el('button', { type: 'button', class: cls + ' danger', text: 'Kick', 'data-act': 'kick', onclick: () => kick(id) }),
      el('button', { type: 'button', class: cls + ' danger', text: 'Ban', 'data-act': 'ban', onclick: () => ban(id) }),
      el('button', { type: 'button', class: cls + ' quiet', text: 'Message', 'data-act': 'message', onclick: () => message(id) }),
    ];
  }

  // ------------------------------------------------------------ session

  async function loadSession() {
    const r = await api('GET', '/api/session');
    if (!r.ok) {
      setLink(false, 'offline');
      scheduleReconnect();
      return;
    }
    S.session = {
      signed_in: !!r.data.signed_in,
      csrf: typeof r.data.csrf === 'string' ? r.data.csrf : '',
      public_map: !!r.data.public_map,
      login_enabled: !!r.data.login_enabled,
    };
    applySession();
  }

  function applySession() {
    const s = S.session;
    document.body.classList.toggle('admin', s.signed_in);
    $('sign-in-open').classList.toggle('hidden', s.signed_in || !s.login_enabled || !s.public_map);
    if (!s.signed_in && $('tabs').querySelector('.tab.active.admin-only')) showTab('map');
    if (s.signed_in || s.public_map) {
      hideLogin();
      connectWs();
    } else {
      closeWs();
      showLogin();
    }
    if (s.signed_in) {
      loadChat();
      showTab(S.tab);
    }
    renderDetails();
  }

  function showLogin() {
    const s = S.session;
    $('login').classList.remove('hidden');
    $('login-cancel').classList.toggle('hidden', !s.public_map);
    const enabled = s.login_enabled;
    $('password').disabled = !enabled;
    $('login-submit').disabled = !enabled;
    $('login-note').textContent = enabled
      ? 'Server administration needs the admin password.'
      : 'Signing in is not enabled on this server: its owner has set no admin password.';
    if (enabled) $('password').focus();
  }

  function hideLogin() {
    $('login').classList.add('hidden');
    $('login-error').textContent = '';
  }

  async function signIn(e) {
    e.preventDefault();
    const field = $('password');
    const error = $('login-error');
    error.textContent = '';
    $('login-submit').disabled = true;
    const r = await api('POST', '/api/login', { password: field.value });
    $('login-submit').disabled = false;
    if (r.ok) {
      field.value = '';
      S.session.signed_in = true;
      S.session.csrf = typeof r.data.csrf === 'string' ? r.data.csrf : '';
      // The live feed carries more once signed in (addresses): open it anew.
      closeWs();
      applySession();
      return;
    }
    if (r.status === 401) error.textContent = 'Wrong password.';
    else if (r.status === 429) error.textContent = 'Too many failed attempts. Try again in ' + num(r.data.retry_after || 60) + ' s.';
    else if (r.status === 404) error.textContent = 'Signing in is not enabled on this server.';
    else error.textContent = 'Could not sign in: ' + r.data.error + '.';
    field.select();
  }

  async function signOut() {
    await api('POST', '/api/logout', {});
    S.session.signed_in = false;
    S.session.csrf = '';
    closeWs();
    stopHistory();
    $('chat-log').replaceChildren();
    loadSession();
  }

  function signedOut(why) {
    S.session.signed_in = false;
    S.session.csrf = '';
    closeWs();
    stopHistory();
    toast(why, true);
    loadSession();
  }

  // ---------------------------------------------------------- live feed

  function setLink(up, text) {
    const link = $('link');
    link.classList.toggle('up', up);
    link.classList.toggle('down', !up);
    link.textContent = text || (up ? 'live' : 'offline');
  }

  function connectWs() {
    if (S.ws || S.wsTimer) return;
    const url = (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/ws';
    let ws;
    try { ws = new WebSocket(url); } catch (e) { scheduleReconnect(); return; }
    S.ws = ws;
    setLink(false, 'connecting');
    ws.onopen = () => { S.wsRetry = 0; setLink(true); };
    ws.onmessage = (event) => {
      let m;
      try { m = JSON.parse(event.data); } catch (e) { return; }
      if (!m || typeof m !== 'object') return;
      if (m.type === 'state') onState(m);
      else if (m.type === 'chat') addChat(m, true);
    };
    ws.onclose = () => {
      if (S.ws !== ws) return;
      S.ws = null;
      setLink(false);
      scheduleReconnect();
    };
  }

  // Waits longer after each failure (up to 10 s), then asks for the
  // session again: it may have ended while the feed was down.
  function scheduleReconnect() {
    if (S.wsTimer) return;
    const delay = Math.min(10000, 500 * Math.pow(2, S.wsRetry++));
    S.wsTimer = setTimeout(() => { S.wsTimer = null; loadSession(); }, delay);
  }

  function closeWs() {
    const ws = S.ws;
    S.ws = null;
    if (S.wsTimer) { clearTimeout(S.wsTimer); S.wsTimer = null; }
    if (ws) ws.close();
    setLink(false);
  }

  function list(name) {
    const v = S.state && S.state[name];
    return Array.isArray(v) ? v : [];
  }

  function findPlayer(id) { return list('players').find((p) => p.id === id); }
  function findVehicle(id) { return list('vehicles').find((v) => v.id === id); }

  function onState(m) {
    const first = !S.state;
    S.state = m;
    if (first || !S.view) fitView();
    renderHeader();
    renderDetails();
    if (S.tab === 'map') requestDraw();
    else if (S.tab === 'players') renderPlayers();
    else if (S.tab === 'server') renderSettings();
  }

  function renderHeader() {
    const s = (S.state && S.state.server) || {};
    const name = typeof s.name === 'string' ? s.name : '';
    $('server-name').textContent = name;
    document.title = name ? name + ' - Tazu' : 'Tazu server';
    const parts = [num(s.players) + ' / ' + num(s.max_players) + ' players'];
    parts.push('time ' + two(num(s.hour)) + ':' + two(num(s.minute)));
    parts.push('weather ' + num(s.weather));
    if (s.uptime_s !== undefined) parts.push('up ' + duration(s.uptime_s));
    $('summary').textContent = parts.join('  ·  ');
  }

  // ---------------------------------------------------------------- map

  const canvas = $('map');
  const ctx = canvas.getContext('2d');

  function bounds() {
    const b = (S.state && S.state.bounds) || {};
    const minX = num(b.min_x), maxX = num(b.max_x), minY = num(b.min_y), maxY = num(b.max_y);
    if (maxX > minX && maxY > minY) return { minX, maxX, minY, maxY };
    return { minX: -2350, maxX: 1550, minY: -1950, maxY: 1950 };
  }

  function size() {
    return { w: canvas.clientWidth || 1, h: canvas.clientHeight || 1 };
  }

  function fitScale() {
    const b = bounds();
    const { w, h } = size();
    return Math.min(w / (b.maxX - b.minX), h / (b.maxY - b.minY)) * 0.94;
  }

  function fitView() {
    const b = bounds();
    S.view = { cx: (b.minX + b.maxX) / 2, cy: (b.minY + b.maxY) / 2, scale: fitScale() };
    requestDraw();
  }

  function clampView() {
    const v = S.view;
    const b = bounds();
    const min = fitScale() * 0.5;
    v.scale = Math.min(40, Math.max(min, v.scale));
    v.cx = Math.min(b.maxX, Math.max(b.minX, v.cx));
    v.cy = Math.min(b.maxY, Math.max(b.minY, v.cy));
  }

  function toScreen(x, y) {
    const { w, h } = size();
    const v = S.view;
    return [w / 2 + (x - v.cx) * v.scale, h / 2 - (y - v.cy) * v.scale];
  }

  function toWorld(sx, sy) {
    const { w, h } = size();
    const v = S.view;
    return [v.cx + (sx - w / 2) / v.scale, v.cy - (sy - h / 2) / v.scale];
  }

  function requestDraw() {
    if (S.drawPending) return;
    S.drawPending = true;
    requestAnimationFrame(() => { S.drawPending = false; draw(); });
  }

  function resizeCanvas(c) {
    const dpr = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(c.clientWidth * dpr));
    const h = Math.max(1, Math.round(c.clientHeight * dpr));
    if (c.width !== w || c.height !== h) { c.width = w; c.height = h; }
    return dpr;
  }

  function gridStep(scale) {
    for (const step of [5, 10, 25, 50, 100, 250, 500, 1000]) if (step * scale >= 70) return step;
    return 1000;
  }

  function draw() {
    if (S.tab !== 'map') return;
    if (!S.view) fitView();
    const dpr = resizeCanvas(canvas);
    const { w, h } = size();
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    ctx.fillStyle = '#0e1216';
    ctx.fillRect(0, 0, w, h);
    drawGrid(w, h);
    S.markers = [];
    if (!S.state) {
      ctx.fillStyle = '#8d98a8';
      ctx.font = '14px system-ui, sans-serif';
      ctx.textAlign = 'center';
      ctx.fillText('Waiting for the server...', w / 2, h / 2);
      return;
    }
    const L = S.layers;
    if (L.checkpoints) for (const c of list('checkpoints')) drawCheckpoint(c);
    if (L.objects) for (const o of list('objects')) drawObject(o);
    if (L.pickups) for (const p of list('pickups')) drawPickup(p);
    if (L.blips) for (const b of list('blips')) drawBlip(b);
    if (L.vehicles) for (const v of list('vehicles')) drawVehicle(v);
    if (L.players) for (const p of list('players')) drawPlayer(p);
  }

  function drawGrid(w, h) {
    const b = bounds();
    const [x0, y0] = toScreen(b.minX, b.maxY);
    const [x1, y1] = toScreen(b.maxX, b.minY);
    ctx.fillStyle = '#161c24';
    ctx.fillRect(x0, y0, x1 - x0, y1 - y0);

    const step = gridStep(S.view.scale);
    const [wl, wt] = toWorld(0, 0);
    const [wr, wb] = toWorld(w, h);
    const fromX = Math.ceil(Math.max(b.minX, wl) / step) * step;
    const toX = Math.min(b.maxX, wr);
    const fromY = Math.ceil(Math.max(b.minY, wb) / step) * step;
    const toY = Math.min(b.maxY, wt);
    const top = Math.max(y0, 0), bottom = Math.min(y1, h), left = Math.max(x0, 0), right = Math.min(x1, w);

    ctx.lineWidth = 1;
    ctx.font = '11px ui-monospace, "DejaVu Sans Mono", monospace';
    ctx.fillStyle = '#6b7686';
    ctx.textBaseline = 'top';
    ctx.textAlign = 'left';
    for (let x = fromX; x <= toX; x += step) {
      const [sx] = toScreen(x, 0);
      const px = Math.round(sx) + 0.5;
      ctx.strokeStyle = x === 0 ? '#3a4656' : '#222a35';
      ctx.beginPath(); ctx.moveTo(px, top); ctx.lineTo(px, bottom); ctx.stroke();
      ctx.fillText(String(x), px + 3, top + 3);
    }
    ctx.textBaseline = 'bottom';
    for (let y = fromY; y <= toY; y += step) {
      const [, sy] = toScreen(0, y);
      const py = Math.round(sy) + 0.5;
      ctx.strokeStyle = y === 0 ? '#3a4656' : '#222a35';
      ctx.beginPath(); ctx.moveTo(left, py); ctx.lineTo(right, py); ctx.stroke();
      if (py > top + 16) ctx.fillText(String(y), left + 3, py - 2);
    }
    ctx.strokeStyle = '#3d4a5c';
    ctx.strokeRect(Math.round(x0) + 0.5, Math.round(y0) + 0.5, Math.round(x1 - x0), Math.round(y1 - y0));
  }

  function mark(kind, item, sx, sy, r) {
    const m = { kind, id: item.id, x: num(item.x), y: num(item.y), sx, sy, r };
    if (kind === 'player') {
      m.name = String(item.name || '');
      m.colour = item.state === 'dead' ? '#555e6b' : colour(item.colour, '#ffd34e');
    }
    S.markers.push(m);
  }

  function isSelected(kind, id) {
    return S.selected && S.selected.kind === kind && S.selected.id === id;
  }

  function ring(sx, sy, r) {
    ctx.strokeStyle = '#ffffff';
    ctx.lineWidth = 2;
    ctx.beginPath(); ctx.arc(sx, sy, r, 0, Math.PI * 2); ctx.stroke();
  }

  function label(text, sx, sy, fill) {
    ctx.font = '600 12px system-ui, sans-serif';
    ctx.textAlign = 'center';
    ctx.textBaseline = 'bottom';
    ctx.lineWidth = 3;
    ctx.strokeStyle = 'rgba(8, 10, 14, 0.9)';
    ctx.strokeText(text, sx, sy);
    ctx.fillStyle = fill;
    ctx.fillText(text, sx, sy);
  }

  function drawCheckpoint(c) {
    const [sx, sy] = toScreen(num(c.x), num(c.y));
    const r = Math.max(4, num(c.radius) * S.view.scale);
    ctx.strokeStyle = c.sphere ? '#c58cff' : '#ff6ec7';
    ctx.lineWidth = 2;
    ctx.setLineDash(c.sphere ? [4, 3] : []);
    ctx.beginPath(); ctx.arc(sx, sy, r, 0, Math.PI * 2); ctx.stroke();
    ctx.setLineDash([]);
    mark('checkpoint', c, sx, sy, Math.max(6, r));
    if (isSelected('checkpoint', c.id)) ring(sx, sy, r + 4);
  }

  function drawObject(o) {
    const [sx, sy] = toScreen(num(o.x), num(o.y));
    ctx.fillStyle = '#8d98a8';
    ctx.beginPath(); ctx.arc(sx, sy, 2.5, 0, Math.PI * 2); ctx.fill();
    mark('object', o, sx, sy, 5);
    if (isSelected('object', o.id)) ring(sx, sy, 7);
  }

  function drawPickup(p) {
    const [sx, sy] = toScreen(num(p.x), num(p.y));
    ctx.fillStyle = '#62d99b';
    ctx.beginPath();
    ctx.moveTo(sx, sy - 5); ctx.lineTo(sx + 5, sy); ctx.lineTo(sx, sy + 5); ctx.lineTo(sx - 5, sy);
    ctx.closePath(); ctx.fill();
    mark('pickup', p, sx, sy, 7);
    if (isSelected('pickup', p.id)) ring(sx, sy, 9);
  }

  function drawBlip(b) {
    const [sx, sy] = toScreen(num(b.x), num(b.y));
    ctx.fillStyle = colour(b.colour, '#ff9d3c');
    ctx.strokeStyle = 'rgba(8, 10, 14, 0.9)';
    ctx.lineWidth = 1.5;
    ctx.beginPath();
    ctx.moveTo(sx, sy - 7); ctx.lineTo(sx + 6, sy + 5); ctx.lineTo(sx - 6, sy + 5);
    ctx.closePath(); ctx.fill(); ctx.stroke();
    mark('blip', b, sx, sy, 8);
    if (isSelected('blip', b.id)) ring(sx, sy, 10);
  }

  function drawVehicle(v) {
    const [sx, sy] = toScreen(num(v.x), num(v.y));
    const occupied = num(v.driver) >= 0 && v.driver !== undefined && v.driver !== null;
    ctx.fillStyle = occupied ? '#b9d4f5' : '#5f86b8';
    ctx.strokeStyle = 'rgba(8, 10, 14, 0.9)';
    ctx.lineWidth = 1.5;
    ctx.beginPath();
    if (ctx.roundRect) ctx.roundRect(sx - 5, sy - 5, 10, 10, 2); else ctx.rect(sx - 5, sy - 5, 10, 10);
    ctx.fill(); ctx.stroke();
    mark('vehicle', v, sx, sy, 8);
    if (isSelected('vehicle', v.id)) ring(sx, sy, 10);
  }

  function drawPlayer(p) {
    const [sx, sy] = toScreen(num(p.x), num(p.y));
    const dead = p.state === 'dead';
    mark('player', p, sx, sy, 10);
    ctx.fillStyle = S.markers[S.markers.length - 1].colour;
    ctx.strokeStyle = '#ffffff';
    ctx.lineWidth = 2;
    ctx.beginPath(); ctx.arc(sx, sy, 6, 0, Math.PI * 2); ctx.fill(); ctx.stroke();
    if (isSelected('player', p.id)) ring(sx, sy, 10);
    if (S.layers.names) label(String(p.name || ''), sx, sy - 10, dead ? '#8d98a8' : '#ffffff');
  }

  // The marker under a point of the canvas, players before anything else.
  function hit(sx, sy) {
    const order = ['player', 'vehicle', 'blip', 'pickup', 'object', 'checkpoint'];
    let best = null;
    for (const m of S.markers) {
      const d = Math.hypot(m.sx - sx, m.sy - sy);
      if (d > m.r) continue;
      const rank = order.indexOf(m.kind);
      if (!best || rank < best.rank || (rank === best.rank && d < best.d)) best = { m, rank, d };
    }
    return best ? best.m : null;
  }

  function zoomAt(factor, sx, sy) {
    if (!S.view) return;
    const [wx, wy] = toWorld(sx, sy);
    S.view.scale *= factor;
    clampView();
    // Keep the world point under the cursor where it was.
    const [nx, ny] = toScreen(wx, wy);
    S.view.cx += (nx - sx) / S.view.scale;
    S.view.cy -= (ny - sy) / S.view.scale;
    clampView();
    requestDraw();
  }

  function setupMap() {
    let drag = null;
    canvas.addEventListener('pointerdown', (e) => {
      if (e.button !== 0) return;
      canvas.setPointerCapture(e.pointerId);
      drag = { x: e.clientX, y: e.clientY, moved: false };
    });
    canvas.addEventListener('pointermove', (e) => {
      const r = canvas.getBoundingClientRect();
      const sx = e.clientX - r.left, sy = e.clientY - r.top;
      if (S.view) {
        const [wx, wy] = toWorld(sx, sy);
        $('cursor').textContent = 'x ' + wx.toFixed(0) + '   y ' + wy.toFixed(0);
      }
      if (!drag || !S.view) return;
      const dx = e.clientX - drag.x, dy = e.clientY - drag.y;
      if (!drag.moved && Math.hypot(dx, dy) < 4) return;
      drag.moved = true;
      canvas.classList.add('dragging');
      S.view.cx -= dx / S.view.scale;
      S.view.cy += dy / S.view.scale;
      drag.x = e.clientX; drag.y = e.clientY;
      clampView();
      requestDraw();
    });
    canvas.addEventListener('pointerup', (e) => {
      if (!drag) return;
      const moved = drag.moved;
      drag = null;
      canvas.classList.remove('dragging');
      if (moved) return;
      const r = canvas.getBoundingClientRect();
      const m = hit(e.clientX - r.left, e.clientY - r.top);
      S.selected = m ? { kind: m.kind, id: m.id } : null;
      renderDetails();
      requestDraw();
    });
    canvas.addEventListener('pointerleave', () => { $('cursor').textContent = ''; });
    canvas.addEventListener('wheel', (e) => {
      e.preventDefault();
      const r = canvas.getBoundingClientRect();
      const delta = e.deltaMode === 1 ? e.deltaY * 33 : e.deltaY;
      zoomAt(Math.pow(1.2, -delta / 100), e.clientX - r.left, e.clientY - r.top);
    }, { passive: false });
    canvas.addEventListener('keydown', (e) => {
      if (!S.view) return;
      const { w, h } = size();
      const pan = 80 / S.view.scale;
      if (e.key === '+' || e.key === '=') zoomAt(1.25, w / 2, h / 2);
      else if (e.key === '-') zoomAt(0.8, w / 2, h / 2);
      else if (e.key === '0') fitView();
      else if (e.key === 'ArrowLeft') S.view.cx -= pan;
      else if (e.key === 'ArrowRight') S.view.cx += pan;
      else if (e.key === 'ArrowUp') S.view.cy += pan;
      else if (e.key === 'ArrowDown') S.view.cy -= pan;
      else if (e.key === 'Escape') { S.selected = null; renderDetails(); }
      else return;
      e.preventDefault();
      clampView();
      requestDraw();
    });
    $('zoom-in').addEventListener('click', () => { const { w, h } = size(); zoomAt(1.5, w / 2, h / 2); });
    $('zoom-out').addEventListener('click', () => { const { w, h } = size(); zoomAt(1 / 1.5, w / 2, h / 2); });
    $('zoom-fit').addEventListener('click', fitView);
    $('details-close').addEventListener('click', () => { S.selected = null; renderDetails(); requestDraw(); });
    for (const box of $('layers').querySelectorAll('input[data-layer]')) {
      box.addEventListener('change', () => { S.layers[box.dataset.layer] = box.checked; requestDraw(); });
    }
    new ResizeObserver(() => requestDraw()).observe(canvas);
  }

  // ------------------------------------------------------------ details

  function bar(value, cls) {
    const v = Math.max(0, Math.min(100, num(value)));
    return el('span', null, [el('span', { class: 'bar ' + (cls || '') }, [el('span', { style: { width: v + '%' } })]), String(Math.round(num(value)))]);
  }

  function where(item) {
    return fixed(item.x) + ', ' + fixed(item.y) + ', ' + fixed(item.z);
  }

  function renderDetails() {
    const panel = $('details');
    const sel = S.selected;
    const lists = { player: 'players', vehicle: 'vehicles', pickup: 'pickups', object: 'objects', checkpoint: 'checkpoints', blip: 'blips' };
    const item = sel && list(lists[sel.kind]).find((x) => x.id === sel.id);
    if (!item) {
      panel.classList.add('hidden');
      delete $('details-actions').dataset.key;
      if (sel && S.state) S.selected = null;
      return;
    }
    const rows = [];
    // The buttons stay while the same player is shown: the panel is redrawn
    // with every update, and a button replaced under the pointer loses its click.
    const actions = $('details-actions');
    const key = sel.kind + ':' + item.id + ':' + S.session.signed_in;
    if (actions.dataset.key !== key) {
      actions.replaceChildren();
      actions.dataset.key = key;
      if (sel.kind === 'player' && S.session.signed_in) actions.append(...playerActions(item.id, false));
    }
    let title;
    if (sel.kind === 'player') {
      title = String(item.name || '') + ' (' + item.id + ')';
      rows.push(['Colour', el('span', null, [el('span', { class: 'swatch', style: { background: colour(item.colour, '#ffd34e') } }), colour(item.colour, '')])]);
      rows.push(['Health', bar(item.health)], ['Armour', bar(item.armour, 'armour')], ['State', String(item.state || '')]);
      const car = num(item.vehicle) ? findVehicle(item.vehicle) : null;
      rows.push(['Vehicle', num(item.vehicle) ? item.vehicle + (car ? ' (model ' + car.model + ')' : '') : 'none']);
      rows.push(['Position', where(item)], ['Ping', num(item.ping) + ' ms'], ['Score', String(num(item.score))]);
      rows.push(['Connected', duration(item.connected_s)]);
      if (typeof item.address === 'string') rows.push(['Address', el('span', { class: 'mono', text: item.address })]);
    } else if (sel.kind === 'vehicle') {
      title = 'Vehicle ' + item.id;
      const driver = num(item.driver) >= 0 ? findPlayer(item.driver) : null;
      rows.push(['Model', String(item.model)], ['Health', String(Math.round(num(item.health)))]);
      rows.push(['Driver', driver ? driver.name + ' (' + driver.id + ')' : 'none'], ['Position', where(item)]);
    } else {
      title = sel.kind.charAt(0).toUpperCase() + sel.kind.slice(1) + ' ' + item.id;
      if (item.model !== undefined) rows.push(['Model', String(item.model)]);
      if (item.radius !== undefined) rows.push(['Radius', fixed(item.radius)]);
      if (item.sphere !== undefined) rows.push(['Kind', item.sphere ? 'sphere' : 'checkpoint']);
      rows.push(['Position', where(item)]);
    }
    $('details-title').textContent = title;
    const dl = $('details-list');
    dl.replaceChildren();
    for (const [k, v] of rows) dl.append(el('dt', { text: k }), el('dd', null, [v]));
    panel.dataset.kind = sel.kind;
    panel.dataset.id = String(item.id);
    panel.classList.remove('hidden');
  }

  // ------------------------------------------------------------ players

  const playerRows = new Map();

  function renderPlayers() {
    const body = $('players-table').querySelector('tbody');
    const players = list('players').slice().sort((a, b) => num(a.id) - num(b.id));
    const seen = new Set();
    let previous = null;
    for (const p of players) {
      seen.add(p.id);
      let row = playerRows.get(p.id);
      if (!row) {
        const cells = {};
        const td = (key, cls) => (cells[key] = el('td', { class: cls }));
        row = el('tr', { 'data-id': p.id }, [td('id', 'num'), td('name', 'name'), td('address', 'mono'), td('ping', 'num'),
          td('score', 'num'), td('state'), td('connected', 'num'), el('td', { class: 'acts' }, playerActions(p.id, true))]);
        row.cells_ = cells;
        playerRows.set(p.id, row);
      }
      const c = row.cells_;
      c.id.textContent = String(p.id);
      const swatch = el('span', { class: 'swatch', style: { background: colour(p.colour, '#ffd34e') } });
      if (c.name.dataset.name !== String(p.name) || c.name.dataset.colour !== String(p.colour)) {
        c.name.replaceChildren(swatch, String(p.name || ''));
        c.name.dataset.name = String(p.name);
        c.name.dataset.colour = String(p.colour);
      }
      c.address.textContent = typeof p.address === 'string' ? p.address : '';
      c.ping.textContent = String(num(p.ping));
      c.score.textContent = String(num(p.score));
      c.state.textContent = String(p.state || '') + (num(p.vehicle) ? ' (vehicle ' + p.vehicle + ')' : '');
      c.connected.textContent = duration(p.connected_s);
      // Rows stay in place while they are clicked: only order changes move them.
      const wanted = previous ? previous.nextSibling : body.firstChild;
      if (wanted !== row) body.insertBefore(row, wanted);
      previous = row;
    }
    for (const [id, row] of playerRows) {
      if (!seen.has(id)) { row.remove(); playerRows.delete(id); }
    }
    const s = (S.state && S.state.server) || {};
    $('players-count').textContent = players.length + ' / ' + num(s.max_players);
    $('players-empty').classList.toggle('hidden', players.length > 0);
  }

  // --------------------------------------------------------------- chat

  const CHAT_KEEP = 500;

  async function loadChat() {
    const r = await api('GET', '/api/chat');
    if (!r.ok) return;
    $('chat-log').replaceChildren();
    for (const line of Array.isArray(r.data.lines) ? r.data.lines : []) addChat(line, false);
    scrollChat(true);
  }

  function addChat(line, live) {
    const log = $('chat-log');
    const nearBottom = log.scrollTop + log.clientHeight >= log.scrollHeight - 30;
    const server = line.id === undefined || line.id === null || num(line.id) < 0;
    const name = typeof line.name === 'string' && line.name ? line.name : (server ? 'Server' : 'player ' + line.id);
    const item = el('li', { class: server ? 'server' : '' }, [
      el('time', { text: clock(line.time) }),
      el('span', { class: 'who', text: name }),
      el('span', { class: 'text', text: String(line.text === undefined ? '' : line.text) }),
    ]);
    log.append(item);
    while (log.childElementCount > CHAT_KEEP) log.firstElementChild.remove();
    if (live) scrollChat(nearBottom);
  }

  function scrollChat(force) {
    const log = $('chat-log');
    if (force) log.scrollTop = log.scrollHeight;
  }

  async function sendChat(e) {
    e.preventDefault();
    const input = $('chat-text');
    const text = input.value.trim();
    if (!text) return;
    if (await act('/api/say', { text })) input.value = '';
    input.focus();
  }

  // ------------------------------------------------------------- server

  function renderSettings() {
    const s = (S.state && S.state.server) || {};
    const values = {
      servername: s.name, gamemode: s.gamemode, maxplayers: s.max_players, weather: s.weather,
      time: s.hour !== undefined ? two(num(s.hour)) + ':' + two(num(s.minute)) : '',
    };
    for (const [key, value] of Object.entries(values)) {
      const input = document.querySelector('#settings input[data-key="' + key + '"]');
      if (!input || S.dirty[key] || document.activeElement === input) continue;
      input.value = value === undefined || value === null ? '' : String(value);
    }
    $('password-state').textContent = s.password_set
      ? 'Players need a password to join. Save an empty password to remove it.'
      : 'Anybody may join: the server has no password.';
  }

  async function saveSetting(key) {
    const input = document.querySelector('#settings input[data-key="' + key + '"]');
    if (!input) return;
    let value = input.value.trim();
    if (key === 'time') {
      const m = /^(\d{1,2}):(\d{2})$/.exec(value);
      if (!m || +m[1] > 23 || +m[2] > 59) { toast('The time is hh:mm, from 00:00 to 23:59.', true); return; }
      value = two(+m[1]) + ':' + m[2];
    }
    if ((key === 'maxplayers' || key === 'weather') && !/^\d+$/.test(value)) {
      toast('That needs a whole number.', true);
      return;
    }
    if ((key === 'servername' || key === 'gamemode') && !value) {
      toast('That cannot be empty.', true);
      return;
    }
    if (await act('/api/settings', { key, value }, 'Saved.')) {
      delete S.dirty[key];
      if (key === 'password') input.value = '';
    }
  }

  async function loadBans() {
    const r = await api('GET', '/api/bans');
    const ul = $('bans');
    if (!r.ok) return;
    const bans = Array.isArray(r.data.bans) ? r.data.bans : [];
    ul.replaceChildren(...bans.map((address) => el('li', null, [
      el('span', { class: 'mono', text: String(address) }),
      el('button', { type: 'button', class: 'small quiet', text: 'Unban', onclick: () => unban(String(address)) }),
    ])));
    $('bans-count').textContent = bans.length ? String(bans.length) : '';
    $('bans-empty').classList.toggle('hidden', bans.length > 0);
  }

  async function unban(address) {
    if (await act('/api/unban', { address }, address + ' is no longer banned.')) loadBans();
  }

  async function loadPlugins() {
    const r = await api('GET', '/api/plugins');
    if (!r.ok) return;
    const plugins = Array.isArray(r.data.plugins) ? r.data.plugins : [];
    $('plugins').replaceChildren(...plugins.map((p) => {
      const info = p && typeof p === 'object' ? p : { name: String(p) };
      const rest = Object.entries(info).filter(([k]) => k !== 'name').map(([k, v]) => k + ' ' + (typeof v === 'object' ? JSON.stringify(v) : v));
      return el('li', null, [el('span', { text: String(info.name === undefined ? '' : info.name) }), el('span', { class: 'sub', text: rest.join(', ') })]);
    }));
    $('plugins-empty').classList.toggle('hidden', plugins.length > 0);
  }

  // ------------------------------------------------------------- graphs

  const GRAPHS = {
    players: { series: [['players', 'players', '#ffd34e']], unit: (v) => String(Math.round(v)), whole: true },
    tick: { series: [['tick_p50_ms', 'p50', '#4ea1ff'], ['tick_p99_ms', 'p99', '#ef5b5b']], unit: (v) => v.toFixed(v < 10 ? 2 : 1) },
    relays: { series: [['relays_per_s', 'relays/s', '#47c27a']], unit: (v) => compact(v) },
    bytes: { series: [['bytes_in_per_s', 'in', '#4ea1ff'], ['bytes_out_per_s', 'out', '#f0b440']], unit: (v) => bytes(v) },
  };

  // Small scales have fractional grid lines: keep a decimal there.
  const small = (v) => (v < 10 && v !== Math.round(v) ? String(+v.toFixed(2)) : String(Math.round(v)));

  function compact(v) {
    if (v >= 1e6) return (v / 1e6).toFixed(1) + 'M';
    if (v >= 1e4) return (v / 1e3).toFixed(0) + 'k';
    if (v >= 1e3) return (v / 1e3).toFixed(1) + 'k';
    return small(v);
  }

  function bytes(v) {
    if (v >= 1e6) return +(v / 1e6).toFixed(2) + ' MB/s';
    if (v >= 1e3) return +(v / 1e3).toFixed(1) + ' kB/s';
    return small(v) + ' B/s';
  }

  function niceMax(v) {
    if (!(v > 0)) return 1;
    const p = Math.pow(10, Math.floor(Math.log10(v)));
    // Each of these splits into four steps that read well.
    for (const m of [1, 2, 4, 8, 10]) if (m * p >= v) return m * p;
    return 10 * p;
  }

  let history = [];

  async function loadHistory() {
    const r = await api('GET', '/api/history');
    if (!r.ok) return;
    history = Array.isArray(r.data.samples) ? r.data.samples : [];
    drawGraphs();
  }

  function drawGraphs() {
    $('graphs-empty').classList.toggle('hidden', history.length > 0);
    $('graphs').classList.toggle('hidden', history.length === 0);
    if (!history.length) return;
    for (const c of document.querySelectorAll('#graphs canvas')) drawGraph(c, GRAPHS[c.dataset.graph]);
  }

  function drawGraph(c, spec) {
    const dpr = resizeCanvas(c);
    const g = c.getContext('2d');
    const w = c.clientWidth, h = c.clientHeight;
    g.setTransform(dpr, 0, 0, dpr, 0, 0);
    g.clearRect(0, 0, w, h);
    const pad = { l: 64, r: 10, t: 18, b: 22 };
    const pw = w - pad.l - pad.r, ph = h - pad.t - pad.b;
    const samples = history;
    const end = samples.length ? num(samples[samples.length - 1].t) : Date.now() / 1000;
    const start = end - 3600;
    // A null value was not measured: the line breaks there.
    const value = (s, key) => (s[key] === null || s[key] === undefined || !Number.isFinite(Number(s[key])) ? null : Number(s[key]));
    let max = 0;
    let measured = false;
    for (const s of samples) {
      for (const [key] of spec.series) {
        const v = value(s, key);
        if (v !== null) { measured = true; max = Math.max(max, v); }
      }
    }
    // Counts get whole steps on the four grid lines.
    max = spec.whole ? Math.max(4, Math.ceil(max / 4) * 4) : niceMax(max);
    g.font = '11px system-ui, sans-serif';
    g.fillStyle = '#8d98a8';
    g.strokeStyle = '#2a333f';
    g.lineWidth = 1;
    g.textAlign = 'right';
    g.textBaseline = 'middle';
    for (let i = 0; i <= 4; i++) {
      const y = Math.round(pad.t + ph - (ph * i) / 4) + 0.5;
      g.beginPath(); g.moveTo(pad.l, y); g.lineTo(pad.l + pw, y); g.stroke();
      g.fillText(spec.unit((max * i) / 4), pad.l - 6, y);
    }
    g.textAlign = 'center';
    g.textBaseline = 'top';
    for (let m = 60; m >= 0; m -= 15) {
      const x = pad.l + pw * (1 - m / 60);
      g.fillText(m ? '-' + m + ' min' : 'now', Math.min(Math.max(x, pad.l + 20), pad.l + pw - 14), pad.t + ph + 6);
    }
    let lx = pad.l + pw;
    g.textBaseline = 'middle';
    g.textAlign = 'right';
    for (const [key, name, stroke] of spec.series.slice().reverse()) {
      g.fillStyle = '#c7ced8';
      g.fillText(name, lx, 8);
      lx -= g.measureText(name).width + 4;
      g.fillStyle = stroke;
      g.fillRect(lx - 10, 6, 10, 4);
      lx -= 20;
      g.strokeStyle = stroke;
      g.lineWidth = 1.5;
      g.beginPath();
      let started = false;
      for (const s of samples) {
        const t = num(s.t);
        const v = value(s, key);
        if (t < start || v === null) { started = false; continue; }
        const x = pad.l + (pw * (t - start)) / 3600;
        const y = pad.t + ph - (ph * v) / max;
        if (started) g.lineTo(x, y); else { g.moveTo(x, y); started = true; }
      }
      g.stroke();
    }
    if (!measured) {
      g.fillStyle = '#8d98a8';
      g.font = '13px system-ui, sans-serif';
      g.textAlign = 'center';
      g.textBaseline = 'middle';
      g.fillText('Not measured on this server', pad.l + pw / 2, pad.t + ph / 2);
    }
  }

  function startHistory() {
    stopHistory();
    loadHistory();
    S.historyTimer = setInterval(loadHistory, 10000);
  }

  function stopHistory() {
    if (S.historyTimer) { clearInterval(S.historyTimer); S.historyTimer = null; }
  }

  // --------------------------------------------------------------- tabs

  function showTab(name) {
    const tab = $('tabs').querySelector('[data-tab="' + name + '"]');
    if (!tab || (tab.classList.contains('admin-only') && !S.session.signed_in)) name = 'map';
    S.tab = name;
    for (const t of $('tabs').querySelectorAll('.tab')) t.classList.toggle('active', t.dataset.tab === name);
    for (const v of document.querySelectorAll('.view')) v.classList.toggle('active', v.id === 'view-' + name);
    if (name === 'graphs') startHistory(); else stopHistory();
    if (name === 'map') requestDraw();
    else if (name === 'players') renderPlayers();
    else if (name === 'server') { renderSettings(); loadBans(); loadPlugins(); }
    else if (name === 'chat') { scrollChat(true); $('chat-text').focus(); }
    if (location.hash !== '#' + name) history_replace(name);
  }

  function history_replace(name) {
    try { window.history.replaceState(null, '', '#' + name); } catch (e) { /* a file:// page */ }
  }

  // ---------------------------------------------------------------- start

  function start() {
    for (const t of $('tabs').querySelectorAll('.tab')) t.addEventListener('click', () => showTab(t.dataset.tab));
    $('login-form').addEventListener('submit', signIn);
    $('login-cancel').addEventListener('click', hideLogin);
    $('sign-in-open').addEventListener('click', showLogin);
    $('sign-out').addEventListener('click', signOut);
    $('chat-form').addEventListener('submit', sendChat);
    for (const input of document.querySelectorAll('#settings input')) {
      input.addEventListener('input', () => { S.dirty[input.dataset.key] = true; });
      input.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); saveSetting(input.dataset.key); } });
    }
    for (const b of document.querySelectorAll('#settings button[data-save]')) b.addEventListener('click', () => saveSetting(b.dataset.save));
    window.addEventListener('resize', () => { if (S.tab === 'graphs') drawGraphs(); });
    setupMap();
    // The map until the session is known; a signed-in session then opens
    // the view the address names (#players and so on).
    const wanted = location.hash.slice(1);
    showTab('map');
    if (wanted) S.tab = wanted;
    loadSession();
  }

  // For tests and for the curious: what the map shows, in world and
  // screen coordinates (CSS pixels of the canvas).
  window.tazuMap = {
    markers: () => S.markers.map((m) => Object.assign({}, m)),
    view: () => (S.view ? Object.assign({}, S.view) : null),
  };

  start();
})();
