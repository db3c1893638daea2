// The window's responsiveness with 10,000 to 50,000 files: keys typed at a
// human pace, a folder loaded, the listing answer delivered, a move's result
// shown. Each case runs beside a 1-file control in the same run and prints its
// figures beside the goals.
import { execFileSync, spawn } from 'node:child_process';
import { readdirSync, rmSync } from 'node:fs';
import path from 'node:path';

import { wait_for } from '../../tests/e2e/webdriver.mjs';
import { fmt, median, newNamesFirst, open_loaded, RUNS, with_folder } from './window_support.mjs';

const KEYS = path.join(path.dirname(new URL(import.meta.url).pathname), 'keys.py');
const KEY_INTERVAL_MS = 80;

const percentile = (xs, p) =>
  [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.ceil((p / 100) * xs.length) - 1)];
const verdict = (ok) => (ok ? 'met' : 'NOT met');

// The page-side heartbeat: a 4 ms timer whose late beats are time the page's
// script thread was busy. window.__beats collects the beat times while
// window.__beating holds.
const HEARTBEAT = `
  window.__beats = [];
  window.__beating = true;
  const beat = () => {
    window.__beats.push(performance.now());
    if (window.__beating) setTimeout(beat, 4);
  };
  setTimeout(beat, 4);`;

// The longest gap between beats in [from, to], the stretch up to `to` included.
const LONGEST_GAP = `(from, to) => {
    let longest = 0, last = from;
    for (const b of window.__beats) {
      if (b < from) continue;
      if (b > to) { longest = Math.max(longest, b - last); break; }
      longest = Math.max(longest, b - last);
      last = b;
    }
    return Math.max(longest, to - last);
  }`;

// Runs `done` after the frame that first paints the current DOM: the
// animation frame's callback runs before that frame's rendering, and a task
// posted from it runs once the rendering is done. The task is a window
// message to the page itself: a MessageChannel's message would travel
// through another of the web view's processes first.
const AFTER_FRAME = `(done) => requestAnimationFrame(() => {
    const token = 'bench-after-frame-' + Math.random();
    const once = (e) => {
      if (e.data !== token) return;
      e.stopImmediatePropagation();
      window.removeEventListener('message', once);
      done(performance.timeOrigin + performance.now());
    };
    window.addEventListener('message', once);
    window.postMessage(token, '*');
  })`;

// Presses the keys of `text` as X key events, one every KEY_INTERVAL_MS, with
// the pointer at (x, y); answers the wall-clock time of each press.
function press_keys(text, x, y) {
  return new Promise((resolve, reject) => {
    const child = spawn('/usr/bin/python3', [KEYS, String(KEY_INTERVAL_MS), text, String(x), String(y)], {
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    let out = '';
    child.stdout.on('data', (c) => (out += c));
    child.on('error', reject);
    child.on('exit', (code) =>
      code === 0 ? resolve(out.trim().split('\n').map(Number)) : reject(new Error(`keys.py exited with ${code}`)),
    );
  });
}

// The window's position on the screen, to point the keys at it.
function window_origin() {
  try {
    const id = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Reelwright$'], { encoding: 'utf8' })
      .trim()
      .split('\n')[0];
    const geometry = execFileSync('xdotool', ['getwindowgeometry', '--shell', id], { encoding: 'utf8' });
    const v = Object.fromEntries(
      geometry
        .trim()
        .split('\n')
        .map((l) => l.split('=')),
    );
    return { x: Number(v.X), y: Number(v.Y) };
  } catch {
    return { x: 0, y: 0 };
  }
}

const WORDS = ['abcdefghij', 'klmnopqrst', 'uvwxyzabcd', 'efghijklmn', 'opqrstuvwx'];

// The loaded Rename screen with its scheme editor shown and the pointer over
// the scheme field (so the window has the keyboard focus); answers the field's
// place on the screen for keys.py.
async function scheme_field(driver, dir) {
  const { page } = await open_loaded(driver, dir);
  await page.click('.list-icon-button[aria-label="Naming Scheme"]');
  await page.click('#expression');
  const rect = await page.run(
    `const r = document.querySelector('#expression').getBoundingClientRect();
     return { x: r.left + r.width - 20, y: r.top + r.height / 2 };`,
  );
  const origin = window_origin();
  const at = { x: Math.round(origin.x + rect.x), y: Math.round(origin.y + rect.y) };
  await press_keys('', at.x, at.y);
  await new Promise((r) => setTimeout(r, 1500));
  return { page, at };
}

// The caret to the end of the scheme field.
const CARET_TO_END = `const f = document.querySelector('#expression'); f.focus(); f.setSelectionRange(f.value.length, f.value.length);`;

// The goals of the time rows: the limits, and half of them, the margin a
// slower or busy machine of this kind needs.
const limits = (ok, okAtHalf) => `limit ${verdict(ok)}, half the limit ${verdict(okAtHalf)}`;

export const SPEED_CASES = {
  // Rename screen, scheme field: a word of ten letters typed at 80 ms a key
  // as real key events. Echo: from the key's press to the end of the frame
  // after its input event; reach: to its keydown in the page.
  'rename typing': Object.assign(
    (driver, n) =>
      with_folder(n, async (dir) => {
        const { page, at } = await scheme_field(driver, dir);
        try {
          await page.run(
            `const field = document.querySelector('#expression');
             window.__keys = [];
             const afterFrame = ${AFTER_FRAME};
             field.addEventListener('keydown', (e) => window.__keys.push({ key: e.key, down: performance.timeOrigin + performance.now() }), { capture: true });
             field.addEventListener('input', () => {
               const k = window.__keys.at(-1);
               if (!k || k.input !== undefined) return;
               k.input = performance.timeOrigin + performance.now();
               afterFrame((t) => (k.painted = t));
             }, { capture: true });`,
          );
          const echo = [];
          const reach = [];
          const first = [];
          let typed = '';
          // Word 0 is the first typing of the process: its keys pay the
          // start of the input method and are reported apart.
          for (let run = 0; run <= RUNS; run++) {
            const word = WORDS[run % WORDS.length];
            await page.run(`${CARET_TO_END} window.__keys = [];`);
            const pressed = await press_keys(word, at.x, at.y);
            typed += word;
            let seen = [];
            const keys = await wait_for(
              'every key painted',
              async () => {
                seen = await page.run('return window.__keys');
                return seen.length === word.length && seen.every((x) => x.painted !== undefined) ? seen : false;
              },
              60000,
            ).catch((e) => {
              throw new Error(`${e.message}: the page saw ${JSON.stringify(seen)}`);
            });
            if (keys.map((k) => k.key).join('') !== word)
              throw new Error(`the field took ${keys.map((k) => k.key).join('')}, not ${word}`);
            for (let i = 0; i < keys.length; i++) {
              (run === 0 ? first : echo).push(keys[i].painted - pressed[i]);
              if (run > 0) reach.push(keys[i].down - pressed[i]);
            }
            // The previews of the whole word, before the next one starts.
            await wait_for(
              'the previews of the typed word',
              () =>
                page.run(`${newNamesFirst} return !!row && row.textContent === 'Show.Number.00000.S1E0.720p${typed}';`),
              120000,
            );
          }
          return { echo, reach, first };
        } finally {
          await page.close();
        }
      }),
    {
      counts: [1, 10000, 50000],
      report: (n, r) => {
        const p90 = percentile(r.echo, 90);
        const worst = Math.max(...r.echo);
        const slow = r.echo.filter((ms) => ms >= 50).length;
        return [
          `rename typing    ${String(n).padStart(6)} files: key echo p90 ${fmt(p90)}, worst ${fmt(worst)}, ${slow} of ${r.echo.length} keys >= 50 ms;` +
            ` keydown reached the page p90 ${fmt(percentile(r.reach, 90))}, worst ${fmt(Math.max(...r.reach))}` +
            ` (goal: p90 <= 50 ms, none >= 100 ms: ${limits(p90 <= 50 && worst < 100, p90 <= 25 && worst < 50)})`,
          `                  echo per key: ${r.echo.map(fmt).join(', ')}; the first word of the process (not counted): worst ${fmt(Math.max(...r.first))}`,
        ];
      },
    },
  ),

  // Rename screen, scheme field: one letter typed as a real key event, from
  // its press to the end of the frame in which every New Names row in view
  // shows its new name. A run's previews replace the old ones only once every
  // item has rendered, so rows showing the new name mean every item's preview
  // is current. The next letter waits for the last one's previews.
  'typed preview': Object.assign(
    (driver, n) =>
      with_folder(n, async (dir) => {
        const { page, at } = await scheme_field(driver, dir);
        try {
          const times = [];
          const gaps = [];
          let typed = '';
          // The first letter of the process pays the input method's start.
          for (let run = 0; run <= RUNS; run++) {
            const letter = 'abcdefghijklmnopqrstuvwxyz'[run % 26];
            typed += letter;
            await page.run(
              `${CARET_TO_END}
               ${HEARTBEAT}
               const afterFrame = ${AFTER_FRAME};
               const field = document.querySelector('#expression');
               const expected = arguments[0];
               const probe = (window.__typed = { input: null, shown: null, painted: null });
               field.addEventListener('input', () => { if (probe.input === null) probe.input = performance.timeOrigin + performance.now(); }, { capture: true, once: true });
               // Every New Names row inside its list's view shows the new name.
               const complete = () => {
                 const card = [...document.querySelectorAll('.list-card')].find((c) => c.querySelector('.list-card-title').textContent === 'New Names');
                 const body = card && card.querySelector('.list-card-body');
                 if (!body) return false;
                 const view = body.getBoundingClientRect();
                 const rows = [...body.querySelectorAll('.list-row')].filter((r) => {
                   const b = r.getBoundingClientRect();
                   return b.bottom > view.top && b.top < view.bottom;
                 });
                 return rows.length > 0 && rows.every((r) => r.querySelector('.list-row-text').textContent.endsWith(expected));
               };
               const observer = new MutationObserver(() => {
                 if (probe.input === null || probe.shown !== null || !complete()) return;
                 probe.shown = performance.timeOrigin + performance.now();
                 observer.disconnect();
                 afterFrame((t) => { probe.painted = t; window.__beating = false; });
               });
               observer.observe(document.body, { subtree: true, childList: true, characterData: true });`,
              `720p${typed}`,
            );
            const [pressed] = await press_keys(letter, at.x, at.y);
            const p = await wait_for(
              'every row in view showing the typed letter',
              () =>
                page.run(
                  `const p = window.__typed;
                   return p.painted !== null && { ...p, gap: (${LONGEST_GAP})(p.input - performance.timeOrigin, p.painted - performance.timeOrigin) };`,
                ),
              120000,
            );
            if (run === 0) continue;
            times.push(p.painted - pressed);
            gaps.push(p.gap);
          }
          return { times, gaps };
        } finally {
          await page.close();
        }
      }),
    {
      counts: [1, 10000, 50000],
      report(n, r) {
        const ms = median(r.times);
        const limit = { 10000: 150, 50000: 500 }[n];
        return [
          `typed preview    ${String(n).padStart(6)} files: key press to every row in view showing its preview median ${fmt(ms)}` +
            ` (runs ${r.times.map(fmt).join(', ')}), longest busy stretch ${fmt(Math.max(...r.gaps))}` +
            (limit ? ` (goal: <= ${limit} ms: ${limits(ms <= limit, ms <= limit / 2)})` : ''),
        ];
      },
    },
  ),

  // Rename screen: Select Folder... with N files, from the click on the menu
  // item to the first complete preview (the first New Names row shows its
  // new name only once every file has rendered), with the longest busy
  // stretch of the page meanwhile. A fresh program for every run.
  'rename load': Object.assign(
    (driver, n) =>
      with_folder(n, async (dir) => {
        const times = [];
        const gaps = [];
        for (let run = 0; run < Math.min(RUNS, 3); run++) {
          // Each run opens as the first time: a TV scheme stored by the run
          // before would keep the load from switching it to {name}.
          rmSync(path.join(driver.configDir, 'settings.json'), { force: true });
          driver.scriptDialogs([{ paths: [dir] }]);
          const page = await driver.open();
          try {
            await page.click('.list-card:first-child .list-icon-button[aria-label="Load Files"]');
            await page.element('.load-menu-popup button:last-child');
            await page.run(
              `const item = document.querySelector('.load-menu-popup button:last-child');
               ${HEARTBEAT}
               const probe = (window.__load = { clicked: null, shown: null });
               item.addEventListener('click', () => (probe.clicked = performance.now()), { capture: true });
               const observer = new MutationObserver(() => {
                 ${newNamesFirst}
                 if (probe.clicked !== null && row && row.textContent === 'Show.Number.00000.S1E0.720p') {
                   probe.shown = performance.now();
                   window.__beating = false;
                   observer.disconnect();
                 }
               });
               observer.observe(document.body, { subtree: true, childList: true, characterData: true });`,
            );
            await page.click('.load-menu-popup button:last-child');
            let seen = null;
            const p = await wait_for(
              'the first complete preview',
              async () => {
                seen = await page.run(
                  `${newNamesFirst} const p = window.__load;
                   return p.shown === null ? { ...p, row: row && row.textContent } : { ...p, gap: (${LONGEST_GAP})(p.clicked, p.shown) };`,
                );
                return seen.shown !== null ? seen : false;
              },
              120000,
            ).catch((e) => {
              throw new Error(`${e.message}: the page showed ${JSON.stringify(seen)}`);
            });
            times.push(p.shown - p.clicked);
            gaps.push(p.gap);
          } finally {
            await page.close();
          }
        }
        return { times, gaps };
      }),
    {
      counts: [1, 10000, 50000],
      report(n, r, all) {
        const ms = median(r.times);
        const lines = [
          `rename load      ${String(n).padStart(6)} files: to the first complete preview median ${fmt(ms)} (runs ${r.times.map(fmt).join(', ')}),` +
            ` longest busy stretch ${fmt(Math.max(...r.gaps))}` +
            (n === 50000
              ? ` (goal: <= 1 s, no freeze > 100 ms: ${limits(ms <= 1000 && Math.max(...r.gaps) <= 100, ms <= 500 && Math.max(...r.gaps) <= 50)})`
              : ''),
        ];
        const tenK = all.get(10000);
        if (n === 50000 && tenK) {
          const ratio = ms / median(tenK.times);
          lines.push(`                  50,000 / 10,000 files: ${ratio.toFixed(2)}x for 5x the files (goal: linear)`);
        }
        return lines;
      },
    },
  ),

  // The listing answer alone: the page calls expand_dropped_paths for the
  // folder and times the answer into the page against JSON.parse of the same
  // text in the same page. The page's part is the stretch from its last
  // on-time beat before the answer to the promise's resolution (the program
  // lists the folder while the page still beats on time).
  'listing answer': Object.assign(
    (driver, n) =>
      with_folder(n, async (dir) => {
        const page = await driver.open();
        try {
          const runs = [];
          for (let run = 0; run < RUNS; run++) {
            runs.push(
              await page.run_async(
                `const done = arguments[arguments.length - 1];
                 ${HEARTBEAT}
                 const longestGap = ${LONGEST_GAP};
                 const t0 = performance.now();
                 window.reelwrightBridge.invoke('expand_dropped_paths', { paths: [arguments[0]] }).then((entries) => {
                   const t1 = performance.now();
                   window.__beating = false;
                   const onTime = window.__beats.filter((b) => b < t1);
                   let start = t0;
                   for (let i = onTime.length - 1; i > 0; i--) if (onTime[i] - onTime[i - 1] <= 12) { start = onTime[i]; break; }
                   const text = JSON.stringify(entries);
                   let parse = Infinity;
                   for (let k = 0; k < 3; k++) {
                     const p0 = performance.now();
                     JSON.parse(text);
                     parse = Math.min(parse, performance.now() - p0);
                   }
                   done({ count: entries.length, bytes: text.length, total: t1 - t0, page: t1 - start, gap: longestGap(t0, t1), parse });
                 }, (e) => done({ error: String(e) }));`,
                dir,
              ),
            );
          }
          if (runs.some((r) => r.error || r.count !== n))
            throw new Error(`the listing failed: ${JSON.stringify(runs[0])}`);
          return { runs };
        } finally {
          await page.close();
        }
      }),
    {
      counts: [1, 50000],
      report(n, r) {
        const page = median(r.runs.map((x) => x.page));
        const parse = median(r.runs.map((x) => x.parse));
        const ratio = page / Math.max(parse, 0.1);
        return [
          `listing answer   ${String(n).padStart(6)} files (${(r.runs[0].bytes / 1e6).toFixed(1)} MB): call to answer median ${fmt(median(r.runs.map((x) => x.total)))},` +
            ` into the page ${fmt(page)}, longest busy stretch ${fmt(Math.max(...r.runs.map((x) => x.gap)))}; JSON.parse of the same text ${fmt(parse)}` +
            (n > 1 ? ` (goal: a few times JSON.parse: ${ratio.toFixed(1)}x, ${verdict(ratio <= 4)})` : ''),
        ];
      },
    },
  ),

  // Rename screen: a move of every loaded file (scheme "{name}-x" from a
  // preset, applied again before each run), from the click on Confirm
  // Rename's button to the end of the frame that first shows "Renamed N
  // files."; then the files on disk are counted. A run whose text never shows
  // within 60 s is counted as lost, and whether the text came and went
  // unseen (the status clears after 5 s) is told apart.
  'rename move': Object.assign(
    (driver, n) =>
      with_folder(n, async (dir) => {
        const { page } = await open_loaded(driver, dir);
        const expected = `Renamed ${n} file${n === 1 ? '' : 's'}.`;
        try {
          await page.invoke('save_preset', {
            slot: '1',
            expression: '{name}-x',
          });
          const runs = [];
          let suffix = '';
          for (let run = 0; run < RUNS; run++) {
            suffix += '-x';
            await page.click('.list-icon-button[aria-label="Presets"]');
            await page.click('.preset-row[data-slot="1"] button.preset-expression');
            await page.click('.modal-actions .action-button');
            await wait_for(
              'the previews of the preset',
              () =>
                page.run(
                  `${newNamesFirst} return !!row && row.textContent === 'Show.Number.00000.S1E0.720p${suffix}';`,
                ),
              120000,
            );
            await page.click('.rename-actions .action-button.primary');
            await page.element('.modal-plan-row');
            await page.run(
              `const button = document.querySelector('.modal-actions .action-button.primary');
               const expected = arguments[0];
               ${HEARTBEAT}
               const afterFrame = ${AFTER_FRAME};
               const probe = (window.__move = { clicked: null, inPage: null, painted: null });
               button.addEventListener('click', () => (probe.clicked = performance.timeOrigin + performance.now()), { capture: true });
               const observer = new MutationObserver(() => {
                 const bar = document.querySelector('.status-bar');
                 if (probe.clicked !== null && bar && bar.textContent === expected) {
                   probe.inPage = performance.timeOrigin + performance.now();
                   observer.disconnect();
                   afterFrame((t) => { probe.painted = t; window.__beating = false; });
                 }
               });
               observer.observe(document.body, { subtree: true, childList: true, characterData: true });`,
              expected,
            );
            const clickedAt = Date.now();
            await page.click('.modal-actions .action-button.primary');
            let p = null;
            while (Date.now() - clickedAt < 60000) {
              p = await page.run(
                `const p = window.__move; const t0 = p.clicked - performance.timeOrigin;
                 return { ...p, gap: (${LONGEST_GAP})(t0, (p.painted ?? performance.timeOrigin + performance.now()) - performance.timeOrigin) };`,
              );
              if (p.painted !== null) break;
              await new Promise((res) => setTimeout(res, 100));
            }
            const moved = readdirSync(dir).filter((f) => f.endsWith(`${suffix}.mkv`)).length;
            runs.push({
              inPage: p.inPage === null ? null : p.inPage - p.clicked,
              painted: p.painted === null ? null : p.painted - p.clicked,
              gap: p.gap,
              moved,
            });
            if (p.painted === null) break;
            await page.run('window.__beating = false;');
          }
          return { runs };
        } finally {
          await page.close();
        }
      }),
    {
      counts: [1, 10000],
      report(n, r) {
        const shown = r.runs.filter((x) => x.painted !== null);
        const lost = r.runs.length - shown.length;
        const ms = shown.length ? median(shown.map((x) => x.painted)) : Infinity;
        return [
          `rename move      ${String(n).padStart(6)} files: click to the frame showing the result median ${fmt(ms)}` +
            ` (runs ${r.runs.map((x) => (x.painted === null ? 'never' : fmt(x.painted))).join(', ')}),` +
            ` text in the page ${shown.length ? fmt(median(shown.map((x) => x.inPage))) : 'never'},` +
            ` longest busy stretch ${fmt(Math.max(...r.runs.map((x) => x.gap)))}; files moved ${r.runs.map((x) => x.moved).join(', ')} of ${n};` +
            ` ${lost} lost (goal: <= 400 ms: ${verdict(ms <= 400 && lost === 0)})`,
        ];
      },
    },
  ),
};
