// A real desktop drag: a GTK drag source in another process offers two files
// as text/uri-list, and the X pointer carries them onto the Rename screen.
// The drag runs on a display of its own, so that no other test's window lies
// under the pointer.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { Driver, wait_for } from './webdriver.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

// A free display number, and an X server on it.
async function start_xvfb() {
  for (let n = 140; n < 200; n++) {
    if (existsSync(`/tmp/.X${n}-lock`)) continue;
    const server = spawn('Xvfb', [`:${n}`, '-screen', '0', '1400x900x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
    const display = `:${n}`;
    try {
      await wait_for('the X server', () => {
        if (server.exitCode !== null) throw new Error('Xvfb ended');
        execFileSync('xdotool', ['getmouselocation'], {
          env: { ...process.env, DISPLAY: display },
          stdio: 'ignore',
        });
        return true;
      });
      return { server, display };
    } catch {
      server.kill();
    }
  }
  throw new Error('no free display for Xvfb');
}

// The drag source's window, once it says it is shown; `lines` collects what it reports.
async function start_source(display, x, y, files) {
  const source = spawn('/usr/bin/python3', [path.join(here, 'drag_source.py'), String(x), String(y), ...files], {
    env: { ...process.env, DISPLAY: display },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  source.lines = [];
  source.stdout.setEncoding('utf8');
  source.stdout.on('data', (chunk) => source.lines.push(...chunk.split('\n').filter(Boolean)));
  let stderr = '';
  source.stderr.on('data', (chunk) => (stderr += chunk));
  await wait_for('the drag source', () => {
    if (source.exitCode !== null) throw new Error(`the drag source ended: ${stderr}`);
    return source.lines.includes('ready');
  });
  return source;
}

const originals = (page) =>
  page.run(
    `const card = document.querySelector('.list-card');
     return [...card.querySelectorAll('.list-row')].map((r) => r.querySelector('.list-row-text').textContent);`,
  );

describe('a real desktop drag', () => {
  let xvfb;
  let driver;
  let source;
  let dir;
  const saved = process.env.DISPLAY;
  before(async () => {
    xvfb = await start_xvfb();
    process.env.DISPLAY = xvfb.display;
    driver = await Driver.start();
    dir = mkdtempSync(path.join(tmpdir(), 'reelwright-drag-'));
  });
  after(async () => {
    source?.kill();
    await driver?.stop();
    xvfb?.server.kill();
    process.env.DISPLAY = saved;
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  // Drags `items` (paths, or file: URIs offered as they are) from a source
  // window onto the Rename screen of `page`, and returns what the source
  // reported. Each step waits for the one before it to be seen: the source
  // to begin the drag, the page to hear the drag over it.
  async function drag_onto_window(page, items) {
    // With no window manager both windows open where they ask: the program
    // at the top left (1100 x 720), the source to the right of and below it.
    source = await start_source(xvfb.display, 1200, 760, items);
    const xdotool = (...args) =>
      execFileSync('xdotool', args.map(String), {
        env: { ...process.env, DISPLAY: xvfb.display },
      });
    await page.run_async(
      `const done = arguments[arguments.length - 1];
       window.reelwrightBridge.listen('drag-over', () => (window.testDragOver = true)).then(() => done(true));`,
    );
    const move = (i) =>
      xdotool('mousemove', Math.round(1250 - (i * (1250 - 550)) / 20), Math.round(790 - (i * (790 - 360)) / 20));
    move(0);
    xdotool('mousedown', 1);
    // GTK starts the drag once the pointer has moved past its threshold
    // with the button held; the target then sees motion over it.
    let at = 0;
    await wait_for('the drag to begin', () => {
      if (at < 3) move(++at);
      return source.lines.includes('begin');
    });
    // At the end of the way the pointer keeps stirring a pixel, so the
    // window goes on hearing of the drag until the page has.
    let stir = 0;
    await wait_for('the drag over the window', async () => {
      if (at < 20) move(++at);
      else xdotool('mousemove', 550 + (stir ^= 1), 360);
      return at === 20 && (await page.run('return window.testDragOver === true'));
    });
    xdotool('mouseup', 1);
    await wait_for('the drag to end', () => source.lines.includes('end')).catch(() => undefined);
    const lines = [...new Set(source.lines)];
    source.kill();
    source = undefined;
    return lines;
  }

  test('two files dragged from another program onto the Rename screen are listed as a drop lists them', async () => {
    const files = ['Harbor.Lights.S01E02.mkv', 'Night Train (2011).mp4'].map((n) => path.join(dir, n));
    for (const f of files) writeFileSync(f, 'x');
    const page = await driver.open();
    try {
      await wait_for('the samples', async () => (await originals(page)).length === 4);
      // The window asked for the files (once or more) and took the drop.
      assert.deepEqual(await drag_onto_window(page, files), ['ready', 'begin', 'data', 'end']);
      await wait_for('the dropped files', async () => (await originals(page)).length === 2).catch(() => undefined);
      assert.deepEqual(await originals(page), ['Harbor.Lights.S01E02.mkv', 'Night Train (2011).mp4']);
    } finally {
      await page.close();
    }
  });

  test('a file URI of another host is left out of a drop, even where the same path exists here', async () => {
    const names = ['Remote.S01E01.mkv', 'Localhost.S01E02.mkv', 'Own.Name.S01E03.mkv', 'Plain.S01E04.mkv'];
    const [remote, localhost, own, plain] = names.map((n) => path.join(dir, n));
    for (const f of [remote, localhost, own, plain]) writeFileSync(f, 'x');
    const host = execFileSync('hostname', { encoding: 'utf8' }).trim();
    const page = await driver.open();
    try {
      await wait_for('the samples', async () => (await originals(page)).length === 4);
      await drag_onto_window(page, [
        `file://fileserver${remote}`,
        `file://localhost${localhost}`,
        `file://${host}${own}`,
        plain,
      ]);
      await wait_for('the dropped files', async () => (await originals(page)).length === 3).catch(() => undefined);
      assert.deepEqual(await originals(page), names.slice(1));
    } finally {
      await page.close();
    }
  });
});
