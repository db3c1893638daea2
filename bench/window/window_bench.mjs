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
import {
  arm,
  episode_folder,
  fmt,
  median,
  newNamesFirst,
  open_loaded,
  result,
  RUNS,
  with_folder,
} from './window_support.mjs';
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
          await arm(
            page,
            '.rename-actions .action-button.primary',
            "return document.querySelector('.modal-plan-row') !== null;",
            'click',
          );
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

  // Filter, SFV and Episodes with N rows. Each case gives its screen the N
  // rows first (untimed), then times each event until the screen shows its
  // whole result: the count or status line and the rows in view.
  ...(() => {
    const BACKSPACE = '\uE003';
    const names = (n) =>
      Array.from(
        { length: n },
        (_, i) => `Show.Number.${String(i).padStart(5, '0')}.S${1 + Math.floor(i / 100)}E${i % 100}.720p.mkv`,
      );
    // Polled once a second while a screen takes its rows: frequent scripts
    // slow down the answers of thousands of outstanding calls.
    async function until(page, what, script, timeoutMs = 300000) {
      const end = Date.now() + timeoutMs;
      while (!(await page.run(script))) {
        if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
        await new Promise((r) => setTimeout(r, 1000));
      }
    }
    // The times of RUNS events: `act(run)` makes the event on `selector`,
    // and `done(run)` is the page-side test of its whole result. Timed to
    // the end of the frame that paints the result (a task queued from the
    // next animation frame after the rows changed), with the heartbeat kept
    // until then: laying out thousands of rows happens after the change,
    // inside that frame.
    async function timed_runs(page, selector, event, done, act) {
      const times = [];
      const gaps = [];
      for (let run = 0; run < RUNS; run++) {
        await arm(page, selector, done(run), event);
        await page.run(
          `const p = window.__bench;
           const o = new MutationObserver(() => {
             if (p.shown === null || p.painted !== undefined) return;
             p.painted = null;
             o.disconnect();
             requestAnimationFrame(() => setTimeout(() => (p.painted = performance.now())));
           });
           o.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
           p.paintGap = 0;
           let last = performance.now();
           const beat = () => {
             const now = performance.now();
             if (p.input !== null) p.paintGap = Math.max(p.paintGap, now - Math.max(last, p.input));
             last = now;
             if (typeof p.painted !== 'number') setTimeout(beat, 4);
           };
           setTimeout(beat, 4);`,
        );
        await act(run);
        await result(page);
        const r = await wait_for('the frame after the rows', () =>
          page.run(
            'const p = window.__bench; return typeof p.painted === "number" && { ms: p.painted - p.input, gap: Math.max(p.maxGap, p.paintGap) };',
          ),
        );
        times.push(r.ms);
        gaps.push(r.gap);
      }
      return { times, gaps };
    }

    return {
      // Filter: N files scanned; keys typed into Filename contains (four
      // characters, then four backspaces), until the count and the first
      // row show the files that contain the text. Every key changes the
      // matches: 10,000 files give 4,330, 1,000, 110, 10 and back to all.
      'filter name': (driver, n) =>
        with_folder(n, async (dir) => {
          driver.scriptDialogs([{ paths: [dir] }]);
          const page = await driver.open();
          try {
            await page.click('[data-screen="filter"]');
            const t0 = Date.now();
            await page.click('.filter-toolbar .action-button');
            await until(
              page,
              'the scan',
              `return document.querySelector('.filter-match-count')?.textContent === '${n} of ${n} files match'`,
            );
            const loadMs = Date.now() - t0;
            const all = names(n);
            const keys = ['1', 'e', '5', '.', BACKSPACE, BACKSPACE, BACKSPACE, BACKSPACE];
            const typed = (run) => '1e5.'.slice(0, run % 8 < 4 ? (run % 8) + 1 : 7 - (run % 8));
            const r = await timed_runs(
              page,
              '#filter-name',
              'input',
              (run) => {
                const matches = all.filter((f) => f.toLowerCase().includes(typed(run)));
                return `return document.querySelector('.filter-match-count')?.textContent === '${matches.length} of ${n} files match'
                  && document.querySelector('.filter-row-name')?.textContent === ${JSON.stringify(matches[0] ?? null)};`;
              },
              (run) => page.type('#filter-name', keys[run % 8]),
            );
            return { loadMs, ...r };
          } finally {
            await page.close();
          }
        }),

      // SFV: N files loaded; Compute clicked, with CRC32 and MD5 in turn (the
      // kind chosen first, untimed), until the status line counts the files
      // and the first row shows that kind's checksum of an empty file.
      'sfv compute': (driver, n) =>
        with_folder(n, async (dir) => {
          driver.scriptDialogs([{ paths: [dir] }]);
          const page = await driver.open();
          try {
            await page.click('[data-screen="sfv"]');
            await page.click('.sfv-toolbar > .action-button');
            await until(
              page,
              'the files',
              `return document.querySelector('.sfv-loaded-count')?.textContent === '${n} files loaded'`,
            );
            const compute = '.sfv-actions .action-button.primary';
            const kinds = [
              ['MD5', 'd41d8cd98f00b204e9800998ecf8427e'],
              ['CRC32 (.sfv)', '00000000'],
            ];
            return await timed_runs(
              page,
              compute,
              'click',
              (run) =>
                `return document.querySelector('.sfv-status')?.textContent === 'Computed ${n} checksums.'
                   && document.querySelector('.sfv-row-checksum')?.textContent === '${kinds[run % 2][1]}';`,
              async (run) => {
                await page.run(
                  '[...document.querySelectorAll(".action-segmented-option")].find((b) => b.textContent === arguments[0]).click()',
                  kinds[run % 2][0],
                );
                await page.click(compute);
              },
            );
          } finally {
            await page.close();
          }
        }),

      // SFV: Verify of a checksum file listing N files, one whose sums all
      // match and one whose sums all differ in turn, until the status line
      // counts that file's rows.
      'sfv verify': (driver, n) =>
        with_folder(n, async (dir) => {
          const { writeFileSync } = await import('node:fs');
          const files = ['00000000', '11111111'].map((sum, k) => {
            const file = path.join(dir, `sums${k}.sfv`);
            writeFileSync(
              file,
              names(n)
                .map((f) => `${f} ${sum}\n`)
                .join(''),
            );
            return file;
          });
          driver.scriptDialogs(
            Array.from({ length: RUNS }, (_, run) => ({
              paths: [files[run % 2]],
            })),
          );
          const page = await driver.open();
          try {
            await page.click('[data-screen="sfv"]');
            const verify = '.sfv-actions .action-button:last-child';
            const counts = [`${n} OK, 0 mismatches, 0 missing.`, `0 OK, ${n} mismatches, 0 missing.`];
            return await timed_runs(
              page,
              verify,
              'click',
              (run) =>
                `return document.querySelector('.sfv-status')?.textContent === '${counts[run % 2]}'
                   && document.querySelector('.sfv-row-name')?.textContent === ${JSON.stringify(names(1)[0])};`,
              () => page.click(verify),
            );
          } finally {
            await page.close();
          }
        }),

      // Episodes: a season of N episodes from a loopback TV catalogue; the
      // season stepped up and down (each step searches again), until the
      // header and the first row show the new season. Runs its own program
      // beside the fake catalogue.
      'episodes browse': async (_driver, n) => {
        const { FakeServices } = await import('../../tests/e2e/fake_services.mjs');
        const fake = await FakeServices.start();
        const episodes = [];
        for (const season of [1, 2])
          for (let i = 1; i <= n; i++)
            episodes.push({
              season,
              number: i,
              name: `S${season} Episode ${i}`,
              airdate: '2020-01-01',
            });
        fake.data.shows[0].episodes = episodes;
        const driver = await Driver.start({ env: fake.env() });
        try {
          const page = await driver.open();
          try {
            await page.invoke('save_tv_metadata_source', { source: 'tvmaze' });
            await page.click('[data-screen="episodes"]');
            await page.type('#episodes-series', 'Harbor Lights');
            await page.click('.episodes-search-form .action-button.primary');
            await until(
              page,
              'the first season',
              `return document.querySelector('.episodes-row-title')?.textContent === 'S1 Episode 1'`,
            );
            const season = (run) => (run % 2 === 0 ? 2 : 1);
            const step = (run) => `.episodes-season-stepper .action-button:${run % 2 === 0 ? 'last' : 'first'}-child`;
            return await timed_runs(
              page,
              '.episodes-season-stepper',
              'click',
              (run) =>
                `return document.querySelector('.episodes-series-name')?.textContent === 'Harbor Lights — Season ${season(run)}'
                   && document.querySelector('.episodes-row-title')?.textContent === 'S${season(run)} Episode 1';`,
              (run) => page.click(step(run)),
            );
          } finally {
            await page.close();
          }
        } finally {
          await driver.stop();
          await fake.stop();
        }
      },
    };
  })(),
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
      while (
        (await page.run('return document.querySelector(".list-match-count")?.textContent')) !==
        `${n} of ${n} lines rendered`
      ) {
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
