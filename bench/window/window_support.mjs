// What the window benchmarks share: the folders of episode files, the
// program opened with them loaded, and the page-side probes.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { wait_for } from '../../tests/e2e/webdriver.mjs';

export const RUNS = Number(process.env.RUNS ?? 5);

// A folder of `n` empty files named like episodes.
export function episode_folder(n) {
  const dir = mkdtempSync(path.join(process.env.BENCH_TMP ?? tmpdir(), 'reelwright-window-bench-'));
  for (let i = 0; i < n; i++) {
    const season = 1 + Math.floor(i / 100);
    writeFileSync(path.join(dir, `Show.Number.${String(i).padStart(5, '0')}.S${season}E${i % 100}.720p.mkv`), '');
  }
  return dir;
}

// Installs the page-side probes: the time of the next `event` (input by
// default) on the element `selector` names, the heartbeat, and the time at
// which `done()` (a page-side predicate over the DOM) first holds after it.
export async function arm(page, selector, doneSource, event = 'input') {
  await page.run(
    `const field = document.querySelector(arguments[0]);
     const done = new Function(arguments[1]);
     const probe = (window.__bench = { input: null, shown: null, maxGap: 0 });
     // A 4 ms heartbeat: a late beat is time the page's script thread was busy.
     let last = performance.now();
     const beat = () => {
       const now = performance.now();
       if (probe.input !== null) probe.maxGap = Math.max(probe.maxGap, now - last);
       last = now;
       if (probe.shown === null) setTimeout(beat, 4);
     };
     setTimeout(beat, 4);
     field.addEventListener(arguments[2], () => { if (probe.input === null) probe.input = performance.now(); last = performance.now(); }, { capture: true });
     const check = () => {
       if (probe.input !== null && probe.shown === null && done()) { probe.shown = performance.now(); observer.disconnect(); }
     };
     const observer = new MutationObserver(check);
     observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });`,
    selector,
    doneSource,
    event,
  );
}

export async function result(page) {
  return wait_for(
    'the rows to show the typed change',
    async () => {
      const p = await page.run('return window.__bench');
      return p && p.shown !== null ? { ms: p.shown - p.input, maxGap: p.maxGap } : false;
    },
    120000,
  );
}

export const newNamesFirst = `const card = [...document.querySelectorAll('.list-card')].find((c) => c.querySelector('.list-card-title').textContent === 'New Names');
  const row = card && card.querySelector('.list-row .list-row-text');`;

// Opens the program with `n` episode files loaded through a scripted folder
// dialog; answers the page and how long the load took until the first
// preview showed.
export async function open_loaded(driver, dir) {
  driver.scriptDialogs([{ paths: [dir] }]);
  const page = await driver.open();
  const t0 = Date.now();
  await page.click('.list-card:first-child .list-icon-button[aria-label="Load Files"]');
  await page.click('.load-menu-popup button:last-child');
  // The first load switches the default scheme to {name}.
  await wait_for(
    'the loaded previews',
    () => page.run(`${newNamesFirst} return !!row && row.textContent === 'Show.Number.00000.S1E0.720p';`),
    120000,
  );
  return { page, loadMs: Date.now() - t0 };
}

export async function with_folder(n, work) {
  const dir = episode_folder(n);
  try {
    return await work(dir);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
export const fmt = (ms) => `${Math.round(ms)} ms`;
