// A small W3C WebDriver client that starts WebKitWebDriver on a free port and
// drives the test build of the program through it.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';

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

export async function wait_for(what, probe, timeoutMs = 30000) {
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
export class Driver {
  static async start() {
    if (!process.env.DISPLAY) throw new Error('no display: run under Xvfb (scripts/test.sh starts one)');
    const d = new Driver();
    d.home = mkdtempSync(path.join(tmpdir(), 'reelwright-e2e-'));
    d.configDir = path.join(d.home, 'config');
    d.port = await free_port();
    const env = {
      ...process.env,
      HOME: d.home,
      XDG_CONFIG_HOME: path.join(d.home, '.config'),
      XDG_DATA_HOME: path.join(d.home, '.local/share'),
      XDG_CACHE_HOME: path.join(d.home, '.cache'),
      REELWRIGHT_TEST_CONFIG_DIR: d.configDir,
    };
    d.process = spawn(process.env.WEBKIT_WEBDRIVER ?? 'WebKitWebDriver', [`--port=${d.port}`], {
      env,
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    d.stderr = '';
    d.process.stderr.on('data', (chunk) => (d.stderr += chunk));
    await wait_for('the WebDriver service', async () => (await d.request('GET', '/status')).value?.ready);
    return d;
  }

  async request(method, url, body) {
    const res = await fetch(`http://127.0.0.1:${this.port}${url}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      // A program that cannot start leaves the session request waiting forever.
      signal: AbortSignal.timeout(90000),
    });
    const json = await res.json();
    if (!res.ok) throw new Error(`${method} ${url}: ${JSON.stringify(json.value)}`);
    return json;
  }

  // Opens the program's window; the page is loaded when this returns.
  async open() {
    const caps = { 'webkitgtk:browserOptions': { binary: process.env.REELWRIGHT_APP, args: [] } };
    const res = await this.request('POST', '/session', { capabilities: { alwaysMatch: caps } });
    const session = new Session(this, res.value.sessionId);
    await wait_for('the page', () => session.run('return document.querySelectorAll(".sidebar-item").length === 6'));
    return session;
  }

  async stop() {
    this.process.kill();
    await new Promise((r) => this.process.once('exit', r));
    // The program's last web processes may still be writing caches as they
    // end; a folder left in the temporary area is no fault of the program.
    try {
      rmSync(this.home, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
    } catch {}
  }
}

export class Session {
  constructor(driver, id) {
    this.driver = driver;
    this.base = `/session/${id}`;
  }

  async run(script, ...args) {
    return (await this.driver.request('POST', `${this.base}/execute/sync`, { script, args })).value;
  }

  // `script` ends by calling done(value), the last argument it is given.
  async run_async(script, ...args) {
    return (await this.driver.request('POST', `${this.base}/execute/async`, { script, args })).value;
  }

  async click(selector) {
    const found = await wait_for(selector, async () =>
      (await this.driver.request('POST', `${this.base}/element`, { using: 'css selector', value: selector })).value,
    );
    const id = Object.values(found)[0];
    await this.driver.request('POST', `${this.base}/element/${id}/click`, {});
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
