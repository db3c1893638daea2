// Peak memory of the real window: VmHWM summed over the program and every
// process below it (its web processes, their sandbox helpers), read from
// /proc while the program still runs, so each process's peak so far counts.
//
//   BENCH=memory bash bench/window/run.sh [BUILD_DIR] [case ...]
//     (env: RUNS=3, MEMORY_FILES=50000, SETTLE_MS=3000; BEFORE_APP=another
//      test build, measured in turn with this one on the program's cases)
//
// Cases, each a fresh process started by WebKitWebDriver with the same
// private home and display:
//   floor      WebKitGTK's own MiniBrowser driven to about:blank: what any
//              window of this WebKit costs with an empty page, as it comes;
//   floor-nc   the same with compositing off (WEBKIT_DISABLE_COMPOSITING_MODE),
//              as the program runs its web view;
//   samples    the program opened on its Rename screen with the four samples;
//   N files    the program with N files loaded through the scripted folder
//              dialog, until the first complete preview shows;
//   typed      the same, then one letter typed at the end of the scheme
//              field, until every file's preview shows it.
// Each is read SETTLE_MS after its page is ready, so late work (garbage
// collection, the first layout) is in the peak.
import { readdirSync, readFileSync, rmSync } from 'node:fs';

import { Driver, Session, wait_for } from '../../tests/e2e/webdriver.mjs';
import { episode_folder, median, newNamesFirst, open_loaded } from './window_support.mjs';

const RUNS = Number(process.env.RUNS ?? 3);
const FILES = Number(process.env.MEMORY_FILES ?? 50000);
const SETTLE_MS = Number(process.env.SETTLE_MS ?? 3000);
const MINI_BROWSER = process.env.MINI_BROWSER ?? '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const GOALS = { floor: null, 'floor-nc': null, samples: 450, files: 600, typed: 600 };

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Every process below `root` (not `root` itself), with its name and VmHWM in KiB.
function descendants(root) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {}
  }
  const found = [];
  const todo = [...(children.get(root) ?? [])];
  while (todo.length) {
    const pid = todo.pop();
    try {
      const status = readFileSync(`/proc/${pid}/status`, 'utf8');
      const name = /^Name:\s*(.*)$/m.exec(status)[1];
      const hwm = Number(/^VmHWM:\s*(\d+)/m.exec(status)?.[1] ?? 0);
      found.push({ pid, name, hwm });
    } catch {}
    todo.push(...(children.get(pid) ?? []));
  }
  return found;
}

// The peak of everything the driver started, in MiB, and per process name.
function peak(driver) {
  const procs = descendants(driver.process.pid);
  const by = {};
  for (const p of procs) {
    const e = (by[p.name] ??= { mib: 0, count: 0 });
    e.mib += p.hwm / 1024;
    e.count += 1;
  }
  return { total: procs.reduce((s, p) => s + p.hwm, 0) / 1024, by };
}

async function floor(driver) {
  const caps = {
    'webkitgtk:browserOptions': {
      binary: MINI_BROWSER,
      args: ['--automation'],
    },
  };
  const res = await driver.request('POST', '/session', {
    capabilities: { alwaysMatch: caps },
  });
  const session = new Session(driver, res.value.sessionId);
  try {
    await driver.request('POST', `${session.base}/url`, { url: 'about:blank' });
    await wait_for('the empty page', () => session.run('return document.readyState === "complete"'));
    await sleep(SETTLE_MS);
    return peak(driver);
  } finally {
    await session.close();
  }
}

async function samples(driver) {
  const page = await driver.open();
  try {
    await wait_for('the samples', () =>
      page.run('return document.querySelectorAll(".list-card:first-child .list-row").length === 4'),
    );
    await sleep(SETTLE_MS);
    return peak(driver);
  } finally {
    await page.close();
  }
}

// The peak once every file of `dir` shows its preview.
async function files(driver, dir) {
  const { page } = await open_loaded(driver, dir);
  try {
    await sleep(SETTLE_MS);
    return peak(driver);
  } finally {
    await page.close();
  }
}

// The peak once every file of `dir` shows its preview of a scheme one letter longer.
async function typed(driver, dir) {
  const { page } = await open_loaded(driver, dir);
  try {
    await page.click('.list-icon-button[aria-label="Naming Scheme"]');
    await page.type('#expression', 'a');
    await wait_for(
      'the previews of the typed letter',
      () => page.run(`${newNamesFirst} return !!row && row.textContent === 'Show.Number.00000.S1E0.720pa';`),
      120000,
    );
    await sleep(SETTLE_MS);
    return peak(driver);
  } finally {
    await page.close();
  }
}

const mib = (x) => `${Math.round(x)} MiB`;

const wanted = process.argv.slice(2);
const dir = wanted.length === 0 || wanted.includes('files') || wanted.includes('typed') ? episode_folder(FILES) : null;
try {
  const cases = [
    ['floor', 'MiniBrowser, about:blank', floor],
    ['floor-nc', 'MiniBrowser, no compositing', floor, { WEBKIT_DISABLE_COMPOSITING_MODE: '1' }],
    ['samples', 'program, four samples', samples],
    ['files', `program, ${FILES} files loaded`, (d) => files(d, dir)],
    ['typed', `program, ${FILES} files, one key typed`, (d) => typed(d, dir)],
  ];
  const ours = process.env.REELWRIGHT_APP;
  for (const [key, label, run, env = {}] of cases) {
    if (wanted.length && !wanted.includes(key)) continue;
    // The program's cases run each build in turn, run by run.
    const apps =
      key.startsWith('floor') || !process.env.BEFORE_APP
        ? [['', ours]]
        : [
            ['before: ', process.env.BEFORE_APP],
            ['', ours],
          ];
    const totals = apps.map(() => []);
    const last = [];
    for (let i = 0; i < RUNS; i++) {
      for (const [k, [, app]] of apps.entries()) {
        process.env.REELWRIGHT_APP = app;
        // A fresh driver each run: no process of an earlier run is counted.
        const driver = await Driver.start({ env });
        try {
          last[k] = await run(driver);
          totals[k].push(last[k].total);
        } finally {
          await driver.stop();
        }
      }
    }
    for (const [k, [tag]] of apps.entries()) {
      const parts = Object.entries(last[k].by)
        .sort((a, b) => b[1].mib - a[1].mib)
        .map(([n, v]) => `${n}${v.count > 1 ? ` x${v.count}` : ''} ${mib(v.mib)}`)
        .join(', ');
      const goal = GOALS[key] === null ? '' : ` (goal <= ${GOALS[key]} MiB)`;
      console.log(
        `${(tag + label).padEnd(40)} peak median ${mib(median(totals[k]))}${goal}; runs ${totals[k].map(mib).join(', ')}; last run: ${parts}`,
      );
    }
  }
  process.env.REELWRIGHT_APP = ours;
} finally {
  if (dir) rmSync(dir, { recursive: true, force: true });
}
