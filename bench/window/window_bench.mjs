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
// entry of CASES: add a screen's own case there. The cases of typing at a
// human pace, folder loads, the listing answer and moves at 10,000-50,000
// files live in speed_cases.mjs, each with its 1-file control.
import { mkdirSync, rmSync } from 'node:fs';
import path from 'node:path';

import { Driver, wait_for } from '../../tests/e2e/webdriver.mjs';
import { arm, episode_folder, fmt, median, newNamesFirst, open_loaded, result, RUNS, with_folder } from './window_support.mjs';
import { SPEED_CASES } from './speed_cases.mjs';

const COUNTS = (process.env.BENCH_COUNTS ?? '10000,1000').split(',').map(Number);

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

// The cases of typing, loading, answers and moves at 10,000-50,000 files.
Object.assign(CASES, SPEED_CASES);

const wanted = process.argv.slice(2);
const driver = await Driver.start();
try {
  for (const [name, run] of Object.entries(CASES)) {
    if (wanted.length && !wanted.includes(name)) continue;
    // A case may bring its own counts (a 1-file control beside the large
    // ones) and its own report, printed beside its goals.
    const results = new Map();
    for (const n of process.env.BENCH_COUNTS ? COUNTS : (run.counts ?? COUNTS)) {
      mkdirSync(driver.configDir, { recursive: true });
      rmSync(path.join(driver.configDir, 'settings.json'), { force: true });
      const r = await run(driver, n);
      results.set(n, r);
      if (run.report) {
        for (const line of run.report(n, r, results)) console.log(line);
        continue;
      }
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
