// The work of one keystroke at N files: letters set in the Rename screen's
// scheme field by script (an input event, no key events), each until every
// New Names row in view shows it, with the CPU time of the program's and its
// web process's threads around them, read by perf stat (Debian's linux-perf).
//
//   REELWRIGHT_APP=BUILD/application/shell/reelwright_automation DISPLAY=:N \
//     node bench/window/letter_cpu.mjs      (env: N=50000, LETTERS=8)
//
// The first letter is not counted. Figures are per letter; threads are
// summed by name over both processes (the IPC receive threads of each).
import { execSync, spawn } from 'node:child_process';

import { Driver } from '../../tests/e2e/webdriver.mjs';
import { open_loaded, with_folder } from './window_support.mjs';
const N = Number(process.env.N ?? 50000);
const LETTERS = Number(process.env.LETTERS ?? 8);
const driver = await Driver.start();
const pids = () =>
  execSync("ps -eo pid,comm | awk '$2 ~ /WebKitWebProc|reelwright_auto/ {print $1}'").toString().trim().split('\n');
try {
  await with_folder(N, async (dir) => {
    const { page } = await open_loaded(driver, dir);
    await page.click('.list-icon-button[aria-label="Naming Scheme"]');
    await new Promise((r) => setTimeout(r, 1500));
    const type = `const done = arguments[arguments.length - 1]; const letter = arguments[0];
      const field = document.querySelector('#expression');
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      const expected = field.value + letter;
      const tail = '720p' + expected.slice('{name}'.length);
      const card = [...document.querySelectorAll('.list-card')].find((c) => c.querySelector('.list-card-title').textContent === 'New Names');
      const body = card.querySelector('.list-card-body');
      const complete = () => { const view = body.getBoundingClientRect(); const rows = [...body.querySelectorAll('.list-row')].filter((r) => { const b = r.getBoundingClientRect(); return b.bottom > view.top && b.top < view.bottom; }); return rows.length > 0 && rows.every((r) => r.querySelector('.list-row-text').textContent.endsWith(tail)); };
      const t0 = performance.now();
      const observer = new MutationObserver(() => { if (complete()) { observer.disconnect(); requestAnimationFrame(() => setTimeout(() => done(performance.now() - t0), 0)); } });
      observer.observe(document.body, { subtree: true, childList: true, characterData: true });
      setter.call(field, expected); field.dispatchEvent(new Event('input', { bubbles: true }));`;
    // warm-up letter
    await page.run_async(type, 'z');
    const ps = pids();
    const perf = spawn(
      'perf',
      ['stat', '-x', ',', '-e', 'task-clock,page-faults', '-p', ps.join(','), '--per-thread'],
      { stdio: ['ignore', 'ignore', 'pipe'] },
    );
    let err = '';
    perf.stderr.on('data', (c) => (err += c));
    await new Promise((r) => setTimeout(r, 300));
    const times = [];
    for (let i = 0; i < LETTERS; i++) times.push(Math.round(await page.run_async(type, 'abcdefghijklmnop'[i])));
    perf.kill('SIGINT');
    await new Promise((r) => perf.on('exit', r));
    const rows = {};
    for (const line of err.trim().split('\n')) {
      const f = line.split(',');
      if (f.length < 4) continue;
      const th = f[0].replace(/-\d+$/, '');
      const v = Number(f[1]);
      if (!v) continue;
      const k = th + ' ' + f[3];
      rows[k] = (rows[k] ?? 0) + v;
    }
    const sorted = [...times].sort((a, b) => a - b);
    console.log(`${N} files: per letter median ${sorted[sorted.length >> 1]} ms (${times.join(', ')})`);
    for (const [k, v] of Object.entries(rows).sort())
      if (/WebKitWebProces|reelwright_auto|ReceiveQueue/.test(k))
        console.log(`   ${k} per letter ${Math.round(v / LETTERS)}`);
    await page.close();
  });
} finally {
  await driver.stop();
}
