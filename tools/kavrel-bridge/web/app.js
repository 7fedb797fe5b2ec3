// The plant page: one card per module, kept live by the bridge's events.
'use strict';

const TEXTS = {
  it: {
    title: 'Kavrel - Impianto',
    connected: 'Collegato al bridge',
    disconnected: 'Scollegato dal bridge: nuovo tentativo in corso…',
    online: 'Risponde',
    offline: 'Non risponde',
    unknown: 'In attesa della prima lettura',
    inputs: 'Ingressi',
    outputs: 'Uscite',
    on: 'ON',
    off: 'OFF',
    pending: 'In corso…',
    noModules: 'Nessun Kavrel nella lista',
    timeout: 'Uscita {n} non commutata: il modulo non ha risposto',
    failed: 'Uscita {n} non commutata (errore: {error})',
    replaced: 'Uscita {n}: sostituito da un comando più recente',
    login: 'Accesso',
    name: 'Nome',
    password: 'Password',
    enter: 'Entra',
    logout: 'Esci',
    wrongLogin: 'Nome o password errati',
  },
  en: {
    title: 'Kavrel - Plant',
    connected: 'Connected to the bridge',
    disconnected: 'Disconnected from the bridge: trying again…',
    online: 'Answering',
    offline: 'Not answering',
    unknown: 'Waiting for the first reading',
    inputs: 'Inputs',
    outputs: 'Outputs',
    on: 'ON',
    off: 'OFF',
    pending: 'Pending…',
    noModules: 'No module in the list',
    timeout: 'Output {n} not switched: the module did not answer',
    failed: 'Output {n} not switched (error: {error})',
    replaced: 'Output {n}: replaced by a newer command',
    login: 'Log in',
    name: 'Name',
    password: 'Password',
    enter: 'Log in',
    logout: 'Log out',
    wrongLogin: 'Wrong name or password',
  },
};

// English only when it comes before Italian among the browser's languages.
function pickLanguage(languages) {
  for (const tag of languages || []) {
    const primary = String(tag).toLowerCase().split('-')[0];
    if (primary === 'en' || primary === 'it') return primary;
  }
  return 'it';
}

const lang = pickLanguage(navigator.languages);
const T = TEXTS[lang];
const cards = new Map(); // module id -> {section, status, inputs[], outputs[], failure, module}
let connected = false;
let source = null;

function say(template, values) {
  return template.replace(/\{(\w+)\}/g, (_, key) => values[key] ?? '');
}

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function showLink() {
  const link = document.getElementById('link');
  link.textContent = connected ? T.connected : T.disconnected;
  link.classList.toggle('down', !connected);
  document.body.classList.toggle('disconnected', !connected);
}

function makeCard(module) {
  const section = element('section', 'card');
  section.setAttribute('role', 'region');
  const heading = element('h2', 'name', module.name);
  heading.id = 'module-' + module.id;
  section.setAttribute('aria-labelledby', heading.id);
  section.dataset.id = module.id;
  const status = element('p', 'status');
  const head = element('div', 'head');
  head.append(heading, status);
  section.append(head);

  const columns = element('div', 'columns');
  const inputBox = element('div', 'channels inputs');
  inputBox.append(element('h3', null, T.inputs));
  const outputBox = element('div', 'channels outputs');
  outputBox.append(element('h3', null, T.outputs));
  const inputs = [];
  const outputs = [];
  for (let n = 1; n <= module.inputs.length; n++) {
    const row = element('div', 'channel');
    const lamp = element('span', 'lamp');
    lamp.setAttribute('role', 'checkbox');
    lamp.setAttribute('aria-readonly', 'true');
    const label = element('span', 'label');
    row.append(lamp, label);
    inputBox.append(row);
    inputs.push({ lamp, label });
  }
  for (let n = 1; n <= module.outputs.length; n++) {
    const row = element('div', 'channel');
    const button = element('button', 'switch');
    button.type = 'button';
    button.setAttribute('role', 'switch');
    const label = element('span', 'label');
    button.addEventListener('click', () => switchOutput(module.id, n));
    row.append(button, label);
    outputBox.append(row);
    outputs.push({ button, label, pending: false });
  }
  columns.append(inputBox, outputBox);
  const failure = element('p', 'failure');
  failure.setAttribute('role', 'alert');
  section.append(columns, failure);
  return { section, status, inputs, outputs, failure, module };
}

function showChannel(control, channel, live, isSwitch) {
  const known = live && connected && channel.on !== null;
  control.setAttribute('aria-label', channel.label);
  control.setAttribute('aria-checked', known && channel.on ? 'true' : 'false');
  if (known) control.removeAttribute('aria-disabled');
  else control.setAttribute('aria-disabled', 'true');
  control.classList.toggle('on', known && channel.on);
  control.classList.toggle('off', known && !channel.on);
  control.classList.toggle('unknown', !known);
  if (!isSwitch || !control.classList.contains('pending')) {
    control.textContent = known ? (channel.on ? T.on : T.off) : '–';
  }
}

function showModule(module) {
  let card = cards.get(module.id);
  if (!card) return;
  card.module = module;
  card.section.querySelector('.name').textContent = module.name;
  const live = module.available === true;
  card.section.classList.toggle('offline', module.available === false);
  card.section.classList.toggle('unread', module.available === null);
  card.status.textContent =
    module.available === true ? T.online : module.available === false ? T.offline : T.unknown;
  module.inputs.forEach((channel, i) => {
    card.inputs[i].label.textContent = channel.label;
    showChannel(card.inputs[i].lamp, channel, live, false);
  });
  module.outputs.forEach((channel, i) => {
    card.outputs[i].label.textContent = channel.label;
    showChannel(card.outputs[i].button, channel, live, true);
  });
}

function showModules(list) {
  const plant = document.getElementById('plant');
  const ids = list.map((m) => m.id).join('\n');
  const shown = [...cards.keys()].join('\n');
  if (ids !== shown) {
    // The list changed: new cards, in the list's order.
    cards.clear();
    plant.replaceChildren();
    for (const module of list) {
      const card = makeCard(module);
      cards.set(module.id, card);
      plant.append(card.section);
    }
    if (list.length === 0) plant.append(element('p', 'empty', T.noModules));
  }
  list.forEach(showModule);
}

function refreshAll() {
  for (const card of cards.values()) showModule(card.module);
}

async function switchOutput(id, n) {
  const card = cards.get(id);
  if (!card) return;
  const output = card.outputs[n - 1];
  const button = output.button;
  if (button.getAttribute('aria-disabled') === 'true' || button.classList.contains('pending')) {
    return;
  }
  const wanted = button.getAttribute('aria-checked') !== 'true';
  card.failure.textContent = '';
  button.classList.add('pending');
  button.setAttribute('aria-busy', 'true');
  button.textContent = T.pending;
  let problem = '';
  try {
    const answer = await fetch('api/modules/' + encodeURIComponent(id) + '/outputs/' + n, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ on: wanted }),
      credentials: 'same-origin',
    });
    const body = await answer.json().catch(() => ({}));
    if (answer.status === 200 && Array.isArray(body.outputs)) {
      card.module.outputs = body.outputs;
    } else if (answer.status === 504) {
      problem = say(T.timeout, { n });
    } else if (answer.status === 409) {
      problem = say(T.replaced, { n });
    } else if (answer.status === 401) {
      showLogin(true);
    } else {
      // The bridge's own message is English: the page names the kind only.
      problem = say(T.failed, { n, error: body.error || answer.status });
    }
  } catch (e) {
    problem = say(T.failed, { n, error: T.disconnected });
  }
  button.classList.remove('pending');
  button.removeAttribute('aria-busy');
  card.failure.textContent = problem;
  showModule(card.module);
}

function listen() {
  if (source) source.close();
  source = new EventSource('api/events');
  source.addEventListener('open', () => {
    connected = true;
    showLink();
  });
  source.addEventListener('modules', (event) => {
    connected = true;
    showLink();
    showModules(JSON.parse(event.data).modules);
  });
  source.addEventListener('module', (event) => showModule(JSON.parse(event.data)));
  source.addEventListener('error', () => {
    connected = false;
    showLink();
    refreshAll();
    if (source.readyState === EventSource.CLOSED) {
      // Refused rather than lost: a login may be needed; else try again.
      setTimeout(checkAccess, 1000);
    }
  });
}

async function checkAccess() {
  try {
    const answer = await fetch('api/modules', { credentials: 'same-origin' });
    if (answer.status === 401) {
      showLogin(true);
      return;
    }
  } catch (e) {
    // The bridge is away: the stream below keeps trying.
  }
  listen();
}

function showLogin(visible) {
  document.getElementById('login').hidden = !visible;
  document.getElementById('plant').hidden = visible;
  if (visible) document.getElementById('login-name').focus();
}

async function logIn(event) {
  event.preventDefault();
  const error = document.getElementById('login-error');
  error.textContent = '';
  const answer = await fetch('api/login', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    credentials: 'same-origin',
    body: JSON.stringify({
      name: document.getElementById('login-name').value,
      password: document.getElementById('login-password').value,
    }),
  }).catch(() => null);
  if (!answer || answer.status !== 200) {
    error.textContent = T.wrongLogin;
    return;
  }
  document.getElementById('login-password').value = '';
  showLogin(false);
  document.getElementById('logout').hidden = false;
  listen();
}

async function logOut() {
  await fetch('api/logout', { method: 'POST', credentials: 'same-origin' }).catch(() => null);
  if (source) source.close();
  document.getElementById('logout').hidden = true;
  showLogin(true);
}

function start() {
  document.documentElement.lang = lang;
  document.title = T.title;
  document.getElementById('title').textContent = T.title;
  document.getElementById('login-title').textContent = T.login;
  document.getElementById('login-name-label').textContent = T.name;
  document.getElementById('login-password-label').textContent = T.password;
  document.getElementById('login-submit').textContent = T.enter;
  document.getElementById('logout').textContent = T.logout;
  document.getElementById('login').addEventListener('submit', logIn);
  document.getElementById('logout').addEventListener('click', logOut);
  showLink();
  checkAccess();
}

start();
