// A small W3C WebDriver client that starts WebKitWebDriver on a free port and
// drives the test build of the program through it.
//
//   const driver = await Driver.start({ env: fake.env() });  // extra variables for the program
//   driver.scriptDialogs([{ paths: [dir] }, { path: null }]); // answers of the 1st, 2nd... dialog
//   driver.appendDialog({ path: '/tmp/x.sfv' });              // one more, also while it runs
//   const page = await driver.open();                         // a fresh program: dialogs count from 1
//   await page.click('.action-button.primary');
//   await page.type('input[aria-label="Series"]', 'Harbor'); await page.clear('input');
//   await page.wait_text('.episodes-status', 'Found 3 episodes.');   // or a RegExp
//   await page.text('.header h1'); await page.texts('.episodes-row');
//   await page.drop(['/tmp/a.mkv']);                          // a desktop drop onto the window
//   await page.resize(720, 480); await page.hover('.action-segmented-option.selected', 1);
//   await page.screenshot();                                  // the window's PNG, as bytes
//   driver.dialogLog();                                       // [{kind, defaultName}] as opened
//   readClipboard();                                          // the X clipboard's text, or null
//   await page.close(); await driver.stop();
//
// Dialog lines given as objects are written as JSON; a string is written as it
// is (for lines of the wrong shape). The dialogs file and the log live in the
// driver's temporary home unless `env` names others.
import { execFileSync, spawn } from 'node:child_process';
import {
  appendFileSync,
  existsSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  readlinkSync,
  realpathSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, beforeEach } from 'node:test';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function free_port() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// The X clipboard's text as another program would paste it; null when nothing
// holds the clipboard.
export function readClipboard() {
  try {
    return execFileSync('xclip', ['-selection', 'clipboard', '-o'], {
      encoding: 'utf8',
      timeout: PATIENCE,
      stdio: ['ignore', 'pipe', 'ignore'],
    });
  } catch {
    return null;
  }
}

const dialog_line = (line) => (typeof line === 'string' ? line : JSON.stringify(line));

// How long a wait looks before it gives up and says what it waited for.
// Every wait ends as soon as its condition holds, so this bounds only a
// failing run; it is sized for a loaded machine with two cores, and no wait
// passes a shorter one.
export const PATIENCE = 180000;

export async function wait_for(what, probe, timeoutMs = PATIENCE) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    try {
      last = await probe();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what} (last: ${last})`);
}

// One WebKitWebDriver with a private home: the program's configuration
// folder and WebKit's own data stay in a temporary folder.
// One driver for the suite that calls it, with a fresh configuration folder
// and a fresh folder of files (`suite.files`, named after `name`) for each of
// its tests.
export function window_suite(name, options) {
  const suite = { driver: null, files: null };
  before(async () => {
    suite.driver = await Driver.start(options);
  });
  after(async () => {
    await suite.driver?.stop();
  });
  beforeEach(() => {
    rmSync(suite.driver.configDir, { recursive: true, force: true });
    suite.files = mkdtempSync(path.join(tmpdir(), `reelwright-${name}-`));
  });
  return suite;
}

export class Driver {
  static async start({ env: extra = {} } = {}) {
    if (!process.env.DISPLAY) throw new Error('no display: run under Xvfb (scripts/test.sh starts one)');
    const d = new Driver();
    d.home = mkdtempSync(path.join(tmpdir(), 'reelwright-e2e-'));
    d.configDir = path.join(d.home, 'config');
    d.port = await free_port();
    const loopback = ['127.0.0.1', 'localhost', process.env.NO_PROXY ?? process.env.no_proxy].filter(Boolean).join(',');
    const env = {
      ...process.env,
      HOME: d.home,
      XDG_CONFIG_HOME: path.join(d.home, '.config'),
      XDG_DATA_HOME: path.join(d.home, '.local/share'),
      XDG_CACHE_HOME: path.join(d.home, '.cache'),
      // The fake services are on loopback: no proxy of the machine may stand between.
      NO_PROXY: loopback,
      no_proxy: loopback,
      REELWRIGHT_TEST_CONFIG_DIR: d.configDir,
      REELWRIGHT_TEST_DIALOGS: path.join(d.home, 'dialogs.jsonl'),
      REELWRIGHT_TEST_DIALOG_LOG: path.join(d.home, 'dialog-log.jsonl'),
      ...extra,
    };
    d.env = env;
    d.dialogsFile = env.REELWRIGHT_TEST_DIALOGS;
    d.dialogLogFile = env.REELWRIGHT_TEST_DIALOG_LOG;
    if (d.dialogsFile && !existsSync(d.dialogsFile)) writeFileSync(d.dialogsFile, '');
    d.process = spawn(process.env.WEBKIT_WEBDRIVER ?? 'WebKitWebDriver', [`--port=${d.port}`], {
      env,
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    d.stderr = '';
    d.process.stderr.on('data', (chunk) => (d.stderr += chunk));
    await wait_for('the WebDriver service', async () => (await d.request('GET', '/status')).value?.ready);
    return d;
  }

  // Replaces the scripted answers: line k answers the k-th dialog the running program opens.
  scriptDialogs(lines) {
    writeFileSync(this.dialogsFile, lines.map((l) => dialog_line(l) + '\n').join(''));
  }

  appendDialog(line) {
    appendFileSync(this.dialogsFile, dialog_line(line) + '\n');
  }

  // The dialogs opened so far, in order: [{kind, defaultName}].
  dialogLog() {
    if (!this.dialogLogFile || !existsSync(this.dialogLogFile)) return [];
    return readFileSync(this.dialogLogFile, 'utf8')
      .split('\n')
      .filter(Boolean)
      .map((l) => JSON.parse(l));
  }

  // The process ids of the program's running instances (started by this driver).
  appPids() {
    const want = realpathSync(process.env.REELWRIGHT_APP);
    const pids = [];
    for (const entry of readdirSync('/proc')) {
      if (!/^\d+$/.test(entry)) continue;
      try {
        const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
        const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
        if (ppid === this.process.pid && readlinkSync(`/proc/${entry}/exe`) === want) pids.push(Number(entry));
      } catch {}
    }
    return pids;
  }

  async request(method, url, body) {
    const res = await fetch(`http://127.0.0.1:${this.port}${url}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      // A program that cannot start leaves the session request waiting forever.
      signal: AbortSignal.timeout(PATIENCE),
    });
    const json = await res.json();
    if (!res.ok) throw new Error(`${method} ${url}: ${JSON.stringify(json.value)}`);
    return json;
  }

  // Opens the program's window; the page is loaded when this returns.
  async open() {
    const caps = {
      'webkitgtk:browserOptions': {
        binary: process.env.REELWRIGHT_APP,
        args: [],
      },
    };
    const res = await this.request('POST', '/session', {
      capabilities: { alwaysMatch: caps },
    });
    const session = new Session(this, res.value.sessionId);
    try {
      // A loaded machine can take far longer than usual to start WebKit's processes.
      await wait_for('the page', () => session.run('return document.querySelectorAll(".sidebar-item").length === 6'));
      await session.run(RECORD_STATUS_LINES, STATUS_LINES);
    } catch (e) {
      // Close the session, so a slow start fails this test only and not every later one.
      await session.close();
      throw e;
    }
    return session;
  }

  async stop() {
    // A window whose session did not close (a slow or failed delete) would
    // outlive the driver, holding its stderr pipe and so this test process.
    const left = this.appPids();
    this.process.kill();
    await new Promise((r) =>
      this.process.exitCode !== null || this.process.signalCode !== null ? r() : this.process.once('exit', r),
    );
    for (const pid of left) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {}
    }
    this.process.stderr?.destroy();
    // The program's last web processes may still be writing caches as they
    // end; a folder left in the temporary area is no fault of the program.
    try {
      rmSync(this.home, {
        recursive: true,
        force: true,
        maxRetries: 5,
        retryDelay: 100,
      });
    } catch {}
  }
}

// The screens' status lines. A status text may clear after a few seconds,
// fewer than a loaded machine can take between two looks: the page records
// each text they show, and wait_text finds one that came and went.
const STATUS_LINES = [
  '.status-bar',
  '.episodes-status',
  '.list-status',
  '.sfv-status',
  '.filter-status',
  '.subtitles-status',
];
const RECORD_STATUS_LINES = `
  const lines = arguments[0];
  window.testShown = {};
  const look = () => {
    for (const line of lines) {
      const e = document.querySelector(line);
      const text = e ? e.textContent.trim() : null;
      const shown = (window.testShown[line] ??= []);
      if (shown.at(-1) !== text) shown.push(text);
    }
  };
  new MutationObserver(look).observe(document.body, { subtree: true, childList: true, characterData: true });
  look();`;

export class Session {
  constructor(driver, id) {
    this.driver = driver;
    this.base = `/session/${id}`;
  }

  async run(script, ...args) {
    return (
      await this.driver.request('POST', `${this.base}/execute/sync`, {
        script,
        args,
      })
    ).value;
  }

  // `script` ends by calling done(value), the last argument it is given.
  async run_async(script, ...args) {
    return (
      await this.driver.request('POST', `${this.base}/execute/async`, {
        script,
        args,
      })
    ).value;
  }

  // The WebDriver id of the first element matching `selector`, once there is one.
  async element(selector, timeoutMs = PATIENCE) {
    const found = await wait_for(
      selector,
      async () =>
        (
          await this.driver.request('POST', `${this.base}/element`, {
            using: 'css selector',
            value: selector,
          })
        ).value,
      timeoutMs,
    );
    return Object.values(found)[0];
  }

  // Before a user's action: the status texts shown so far are the past, and
  // no later wait_text takes them for the action's answer.
  forget_status_texts() {
    return this.run('window.testShown = {}');
  }

  async click(selector) {
    const id = await this.element(selector);
    await this.forget_status_texts();
    await this.driver.request('POST', `${this.base}/element/${id}/click`, {});
  }

  // Types into the field as a user would (keys sent to the focused element).
  async type(selector, text) {
    const id = await this.element(selector);
    await this.forget_status_texts();
    await this.driver.request('POST', `${this.base}/element/${id}/value`, {
      text,
    });
  }

  // Presses and releases each key in turn, at whatever holds the focus
  // (WebDriver's key codes: '\uE007' Enter, '\uE004' Tab, '\uE00C' Escape...).
  async press(...keys) {
    await this.forget_status_texts();
    await this.driver.request('POST', `${this.base}/actions`, {
      actions: [
        {
          type: 'key',
          id: 'keyboard',
          actions: keys.flatMap((value) => [
            { type: 'keyDown', value },
            { type: 'keyUp', value },
          ]),
        },
      ],
    });
  }

  // Empties the field as a user does, key by key from its end, so the page
  // hears of the edit. WebDriver's own Element Clear sets the value behind
  // the page's back: a render before the next key (a preview that answers
  // late) puts the old text back, and the keys are typed after it. Nor is the
  // text selected and deleted at once: on a loaded machine WebKit collapses a
  // field's selection before the next key arrives.
  async clear(selector) {
    await this.element(selector);
    const length = await this.run(
      'const f = document.querySelector(arguments[0]); f.focus(); return f.value.length',
      selector,
    );
    await this.forget_status_texts();
    const key = (value) => [
      { type: 'keyDown', value },
      { type: 'keyUp', value },
    ];
    await this.driver.request('POST', `${this.base}/actions`, {
      actions: [
        {
          type: 'key',
          id: 'keyboard',
          actions: [...key('\uE010'), ...Array.from({ length }, () => key('\uE003')).flat()],
        },
      ],
    });
  }

  // The rendered text of the first element matching `selector`, once there is one.
  async text(selector) {
    const id = await this.element(selector);
    return (await this.driver.request('GET', `${this.base}/element/${id}/text`)).value;
  }

  // The rendered texts of every element matching `selector` (none: []),
  // trimmed as WebDriver trims an element's text.
  texts(selector) {
    return this.run('return [...document.querySelectorAll(arguments[0])].map((e) => e.innerText.trim())', selector);
  }

  // Waits until the first element matching `selector` shows `expected` (a text,
  // or a RegExp it must match), or a status line has shown it since the last
  // action; answers the text.
  async wait_text(selector, expected, timeoutMs = PATIENCE) {
    const regexp = expected instanceof RegExp ? [expected.source, expected.flags] : null;
    let last;
    let seen = [];
    try {
      return await wait_for(
        `${selector} to show ${expected}`,
        async () => {
          const found = await this.run(
            `const [selector, regexp, text] = arguments;
             const ok = (t) => t !== null && (regexp ? new RegExp(...regexp).test(t) : t === text);
             const e = document.querySelector(selector);
             const now = e ? e.innerText.trim() : null;
             // Texts shown before the one found are passed; those after it
             // stay for the next wait.
             const shown = window.testShown?.[selector] ?? [];
             if (ok(now)) {
               shown.length = 0;
               return { now, hit: now };
             }
             const at = shown.findIndex(ok);
             return { now, seen: [...shown], hit: at < 0 ? null : shown.splice(0, at + 1)[at] };`,
            selector,
            regexp,
            regexp ? null : expected,
          );
          last = found.now;
          seen = found.seen ?? seen;
          return found.hit ?? false;
        },
        timeoutMs,
      );
    } catch {
      throw new Error(
        `timed out waiting for ${selector} to show ${JSON.stringify(String(expected))}; it shows ${JSON.stringify(last)}` +
          (seen.length ? `, and showed ${JSON.stringify(seen)} since the last action` : ''),
      );
    }
  }

  // Files dropped onto the window from the desktop: the page's drop listeners get them.
  async drop(paths) {
    await this.forget_status_texts();
    const [state, value] = await this.invoke('test_drop', { paths });
    if (state !== 'resolved') throw new Error(`test_drop: ${JSON.stringify(value)}`);
  }

  // The visible texts of the elements matching `selector` that lie, at least
  // in part, under the first element matching `over` (each element's box cut
  // by the ancestors that clip it): [] when nothing is covered.
  covered(selector, over) {
    return this.run(
      `const top = document.querySelector(arguments[1]);
       if (!top) return [];
       const o = top.getBoundingClientRect();
       const visible = (e) => {
         let r = e.getBoundingClientRect();
         let box = { top: r.top, bottom: r.bottom, left: r.left, right: r.right };
         for (let a = e.parentElement; a; a = a.parentElement) {
           if (getComputedStyle(a).overflowY === 'visible') continue;
           const c = a.getBoundingClientRect();
           box = { top: Math.max(box.top, c.top), bottom: Math.min(box.bottom, c.bottom), left: Math.max(box.left, c.left), right: Math.min(box.right, c.right) };
         }
         return box;
       };
       return [...document.querySelectorAll(arguments[0])]
         .filter((e) => { const b = visible(e); return b.bottom > Math.max(b.top, o.top) && b.top < o.bottom && b.right > o.left && b.left < o.right; })
         .map((e) => e.innerText.trim());`,
      selector,
      over,
    );
  }

  // Sets the window's inner size, as a user dragging its edge would.
  async resize(width, height) {
    await this.driver.request('POST', `${this.base}/window/rect`, { width, height });
    await wait_for(
      `a ${width} x ${height} window`,
      async () => (await this.run('return [window.innerWidth, window.innerHeight].join("x")')) === `${width}x${height}`,
    );
  }

  // Moves the pointer onto the middle of the element matching `selector`
  // (the `index`th of them, counting from 0).
  async hover(selector, index = 0) {
    const found = await wait_for(
      `${selector} #${index}`,
      async () =>
        (
          await this.driver.request('POST', `${this.base}/elements`, {
            using: 'css selector',
            value: selector,
          })
        ).value[index],
    );
    await this.driver.request('POST', `${this.base}/actions`, {
      actions: [
        {
          type: 'pointer',
          id: 'mouse',
          parameters: { pointerType: 'mouse' },
          actions: [{ type: 'pointerMove', duration: 0, origin: found, x: 0, y: 0 }],
        },
      ],
    });
  }

  // A PNG of the window's page, as bytes. WebDriver's own Take Screenshot
  // waits for a newly painted frame, which the page (painted on the CPU) only
  // makes when something on it changes; the test build's snapshot does not wait.
  async screenshot() {
    const [state, value] = await this.invoke('test_screenshot');
    if (state !== 'resolved') throw new Error(`test_screenshot: ${JSON.stringify(value)}`);
    return Buffer.from(value, 'base64');
  }

  theme() {
    return this.run('return document.documentElement.getAttribute("data-theme")');
  }

  heading() {
    return this.run('return document.querySelector(".header h1").textContent');
  }

  // The page's call of a command: ["resolved", value] or ["rejected", value].
  invoke(name, args = {}) {
    return this.run_async(
      `const done = arguments[arguments.length - 1];
       window.reelwrightBridge.invoke(arguments[0], arguments[1])
         .then((v) => done(['resolved', v]), (e) => done(['rejected', e]));`,
      name,
      args,
    );
  }

  // Ends the session; the program's window may already be gone by then.
  async close() {
    await this.driver.request('DELETE', this.base).catch(() => undefined);
  }
}
