// Responsiveness of the real window with many files loaded, driven through
// the end-to-end WebDriver client against the test build.
//
//   bash bench/window/run.sh [BUILD_DIR] [case ...]     (cases: see CASES below)
//
// Each case loads N files (10,000 and 1,000) through a scripted folder dialog
// and measures inside the page, with performance.now(), from one user event
// (a typed character, a click) to the moment the rows show its result, and
// the longest time the page's script thread was busy meanwhile (the longest
// gap of a 4 ms heartbeat: while it is busy, the page takes no keystroke).
// RUNS events per case; the median and every run are printed. A case is one
// entry of CASES: add a screen's own case there.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { Driver, wait_for } from '../../tests/e2e/webdriver.mjs';

const COUNTS = (process.env.BENCH_COUNTS ?? '10000,1000').split(',').map(Number);
const RUNS = Number(process.env.RUNS ?? 5);

// A folder of `n` empty files named like episodes.
function episode_folder(n) {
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
async function arm(page, selector, doneSource, event = 'input') {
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

async function result(page) {
  return wait_for(
    'the rows to show the typed change',
    async () => {
      const p = await page.run('return window.__bench');
      return p && p.shown !== null ? { ms: p.shown - p.input, maxGap: p.maxGap } : false;
    },
    120000,
  );
}

const newNamesFirst = `const card = [...document.querySelectorAll('.list-card')].find((c) => c.querySelector('.list-card-title').textContent === 'New Names');
  const row = card && card.querySelector('.list-row .list-row-text');`;

// Opens the program with `n` episode files loaded through a scripted folder
// dialog; answers the page and how long the load took until the first
// preview showed.
async function open_loaded(driver, dir) {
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

async function with_folder(n, work) {
  const dir = episode_folder(n);
  try {
    return await work(dir);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const CASES = {
  // Rename screen: one character typed at the end of the TV scheme field,
  // until every New Names row shows it.
  'rename preview': (driver, n) =>
    with_folder(n, async (dir) => {
      const { page, loadMs } = await open_loaded(driver, dir);
      try {
        await page.click('.list-icon-button[aria-label="Naming Scheme"]');
        const times = [];
        const gaps = [];
        for (let run = 0; run < RUNS; run++) {
          await arm(
            page,
            '#expression',
            `${newNamesFirst} return !!row && row.textContent === 'Show.Number.00000.S1E0.720p${'abcdefghij'.slice(0, run + 1)}';`,
          );
          await page.type('#expression', String.fromCharCode(97 + run));
          const r = await result(page);
          times.push(r.ms);
          gaps.push(r.maxGap);
        }
        return { loadMs, times, gaps };
      } finally {
        await page.close();
      }
    }),

  // Rename screen: a click on an Original Files row, until both lists show
  // it selected.
  'rename select': (driver, n) =>
    with_folder(n, async (dir) => {
      const { page } = await open_loaded(driver, dir);
      try {
        const times = [];
        const gaps = [];
        for (let run = 0; run < RUNS; run++) {
          const row = `.list-card:first-child .list-row:nth-child(${run + 2})`;
          const id = await page.run('return document.querySelector(arguments[0]).dataset.id', row);
          await arm(
            page,
            row,
            `const id = ${JSON.stringify(id)};
             return [...document.querySelectorAll('.list-row.selected')].filter((r) => r.dataset.id === id).length === 2;`,
            'mousedown',
          );
          await page.click(row);
          const r = await result(page);
          times.push(r.ms);
          gaps.push(r.maxGap);
        }
        return { times, gaps };
      } finally {
        await page.close();
      }
    }),

  // Rename screen: the primary Rename, until Confirm Rename shows a row per
  // file. The scheme comes from a preset, so the load is followed by one
  // preview run only.
  'rename plan': (driver, n) =>
    with_folder(n, async (dir) => {
      const { page } = await open_loaded(driver, dir);
      try {
        await page.invoke('save_preset', { slot: '1', expression: '{name}-x' });
        await page.click('.list-icon-button[aria-label="Presets"]');
        await page.click('.preset-row[data-slot="1"] button.preset-expression');
        await page.click('.modal-actions .action-button');
        await wait_for(
          'the previews of the preset',
          () => page.run(`${newNamesFirst} return !!row && row.textContent === 'Show.Number.00000.S1E0.720p-x';`),
          120000,
        );
        const times = [];
        const gaps = [];
        for (let run = 0; run < RUNS; run++) {
          await arm(page, '.rename-actions .action-button.primary', "return document.querySelector('.modal-plan-row') !== null;", 'click');
          await page.click('.rename-actions .action-button.primary');
          const r = await result(page);
          times.push(r.ms);
          gaps.push(r.maxGap);
          await page.click('.modal-actions .action-button:not(.primary)');
        }
        return { times, gaps };
      } finally {
        await page.close();
      }
    }),
};

// List screen: one character typed at the end of the format field. Done when
// every line on the page (a long list renders those in view) shows all
// characters typed so far, from a pass that rendered every file.
CASES['list lines'] = async (driver, n) => {
  const dir = episode_folder(n);
  try {
    driver.scriptDialogs([{ paths: [dir] }]);
    const page = await driver.open();
    try {
      await page.click('[data-screen="list"]');
      const t0 = Date.now();
      await page.click('.list-toolbar .action-button');
      // Polled once a second: a script run every 100 ms while some 30,000
      // calls are outstanding slows their answers down many times over.
      const end = Date.now() + 300000;
      while ((await page.run('return document.querySelector(".list-match-count")?.textContent')) !== `${n} of ${n} lines rendered`) {
        if (Date.now() > end) throw new Error(`the list of ${n} files did not finish loading`);
        await new Promise((r) => setTimeout(r, 1000));
      }
      const loadMs = Date.now() - t0;
      const times = [];
      const gaps = [];
      for (let run = 0; run < RUNS; run++) {
        const typed = 'abcdefghij'.slice(0, run + 1);
        await arm(
          page,
          '#list-format',
          `const lines = document.querySelectorAll('.list-row-line');
           if (lines.length === 0) return false;
           for (const line of lines) if (!line.textContent.endsWith('${typed}')) return false;
           return document.querySelector('.list-match-count')?.textContent === '${n} of ${n} lines rendered';`,
        );
        await page.type('#list-format', typed.at(-1));
        const r = await result(page);
        times.push(r.ms);
        gaps.push(r.maxGap);
      }
      return { loadMs, times, gaps };
    } finally {
      await page.close();
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
};

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (ms) => `${Math.round(ms)} ms`;

const wanted = process.argv.slice(2);
const driver = await Driver.start();
try {
  for (const [name, run] of Object.entries(CASES)) {
    if (wanted.length && !wanted.includes(name)) continue;
    for (const n of COUNTS) {
      mkdirSync(driver.configDir, { recursive: true });
      rmSync(path.join(driver.configDir, 'settings.json'), { force: true });
      const r = await run(driver, n);
      console.log(
        `${name.padEnd(16)} ${String(n).padStart(6)} files: to rows shown median ${fmt(median(r.times))}` +
          ` (runs ${r.times.map(fmt).join(', ')}), longest busy stretch ${fmt(Math.max(...r.gaps))}` +
          (r.loadMs !== undefined ? `, load ${fmt(r.loadMs)}` : ''),
      );
    }
  }
} finally {
  await driver.stop();
}
