// What one large episode list costs the window as a user meets it: the
// Episodes screen searches a loopback TVmaze whose show has one season of
// episodes in a list of about LIST_MIB MiB, and the program's process and its
// web process are read from /proc before the search (VmRSS) and once the
// first row shows and the page has settled (VmHWM): the growth of each, and
// what the program's process still holds then (VmRSS).
//
//   BENCH=episode_memory bash bench/window/run.sh [BUILD_DIR]
//     (env: RUNS=3, LIST_MIB=31.5, SETTLE_MS=3000)
import { readdirSync, readFileSync } from 'node:fs';

import { Driver, wait_for } from '../../tests/e2e/webdriver.mjs';
import { FakeServices } from '../../tests/e2e/fake_services.mjs';
import { median } from './window_support.mjs';

const RUNS = Number(process.env.RUNS ?? 3);
const LIST_MIB = Number(process.env.LIST_MIB ?? 31.5);
const SETTLE_MS = Number(process.env.SETTLE_MS ?? 3000);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// VmRSS and VmHWM of `pid`, in MiB.
function memory(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const kib = (key) => Number(new RegExp(`^${key}:\\s*(\\d+)`, 'm').exec(status)?.[1] ?? 0);
  return { rss: kib('VmRSS') / 1024, hwm: kib('VmHWM') / 1024 };
}

// The web processes below `pid`.
function web_processes(pid) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      if (ppid === pid && name.startsWith('WebKitWebProces')) found.push(Number(entry));
    } catch {}
  }
  return found;
}

// One season of episodes whose list, as the fake serves it, is about `bytes` long.
function episodes(bytes) {
  const list = [];
  let size = 2;
  for (let i = 1; size < bytes; i++) {
    const e = { season: 1, number: i, name: `The Episode Whose Number Is ${i}`, airdate: '2010-01-01' };
    size += JSON.stringify(e).length + 1;
    list.push(e);
  }
  return { list, size };
}

const mib = (x) => `${x.toFixed(1)} MiB`;
const { list, size } = episodes(LIST_MIB * 1024 * 1024);
const fake = await FakeServices.start();
const program = [];
const kept = [];
const web = [];
try {
  for (let run = 0; run < RUNS; run++) {
    fake.reset();
    fake.data.shows[0].episodes = list;
    const driver = await Driver.start({ env: fake.env() });
    try {
      const page = await driver.open();
      try {
        await page.invoke('save_tv_metadata_source', { source: 'tvmaze' });
        await page.click('[data-screen="episodes"]');
        await page.type('#episodes-series', 'Harbor Lights');
        await sleep(SETTLE_MS);
        const [pid] = driver.appPids();
        const webs = web_processes(pid);
        const before = memory(pid);
        const web_before = webs.map((p) => memory(p).rss).reduce((a, b) => a + b, 0);
        await page.click('.episodes-search-form .action-button.primary');
        await wait_for('the first episode', () =>
          page.run(
            `return document.querySelector('.episodes-row-title')?.textContent === 'The Episode Whose Number Is 1'`,
          ),
        );
        await sleep(SETTLE_MS);
        const after = memory(pid);
        program.push(after.hwm - before.rss);
        kept.push(after.rss - before.rss);
        web.push(webs.map((p) => memory(p).hwm).reduce((a, b) => a + b, 0) - web_before);
      } finally {
        await page.close();
      }
    } finally {
      await driver.stop();
    }
  }
} finally {
  await fake.stop();
}
const list_mib = size / 1024 / 1024;
// The answer's text as the program writes it for the page.
const answer_mib =
  Buffer.byteLength(
    JSON.stringify({
      status: 'found',
      seriesName: fake.data.shows[0].name,
      episodes: list.map((e) => ({ episodeNumber: e.number, title: e.name, airDate: e.airdate ?? null })),
    }),
  ) /
  1024 /
  1024;
const ratio = (x) => `${(x / list_mib).toFixed(1)}x the list, ${(x / answer_mib).toFixed(1)}x the answer`;
console.log(`episode list ${mib(list_mib)} (${list.length} episodes), answer ${mib(answer_mib)}, ${RUNS} runs`);
console.log(
  `program process: +${mib(median(program))} (${ratio(median(program))}); runs ${program.map(mib).join(', ')}`,
);
console.log(`  still held once settled: +${mib(median(kept))}; runs ${kept.map(mib).join(', ')}`);
console.log(`web process:     +${mib(median(web))} (${ratio(median(web))}); runs ${web.map(mib).join(', ')}`);
