// The List screen in the real window on real files: lines for "{n}", the
// "(empty)" row and the render error, the copied text, an export through the
// save dialog with "list.txt" proposed, and a cancelled export.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { Driver, readClipboard, wait_for } from './webdriver.mjs';

const NAMES = ['2019.mkv', 'Harbor.Lights.S01E02.720p.mkv', 'Night.Train.2011.1080p.mp4'];

describe('List screen', () => {
  let driver;
  let page;
  let dir;
  const lines = () => page.texts('.list-row-line');
  const set_format = async (text) => {
    await page.clear('#list-format');
    await page.type('#list-format', text);
    await wait_for(
      `the format ${text}`,
      async () => (await page.run('return document.getElementById("list-format").value')) === text,
    );
  };
  before(async () => {
    driver = await Driver.start();
    dir = mkdtempSync(path.join(tmpdir(), 'reelwright-list-'));
    for (const name of NAMES) writeFileSync(path.join(dir, name), 'x');
    page = await driver.open();
    await page.click('[data-screen="list"]');
  });
  after(async () => {
    await page?.close();
    await driver?.stop();
    rmSync(dir, { recursive: true, force: true });
  });

  test('the default format lists each name; {n} lists what was recognised, and the first failure shows once', async () => {
    assert.equal(await page.text('.list-empty-note'), 'Load files to build a formatted list from them.');
    driver.scriptDialogs([{ paths: NAMES.map((n) => path.join(dir, n)) }]);
    await page.click('.list-toolbar .action-button');
    await page.wait_text('.list-status', 'Scanned 3 files locally (2 matched; no network calls).');
    assert.equal(await page.text('.list-loaded-count'), '3 files loaded');
    assert.equal(await page.text('.list-match-count'), '3 of 3 lines rendered');
    assert.deepEqual(await lines(), ['2019', 'Harbor.Lights.S01E02.720p', 'Night.Train.2011.1080p']);
    assert.deepEqual(await page.texts('.list-row-name'), NAMES);

    await set_format('{n}');
    await page.wait_text('.list-match-count', '2 of 3 lines rendered');
    assert.deepEqual(await lines(), ['(empty)', 'Harbor Lights', 'Night Train']);
    assert.deepEqual(await page.texts('.list-error'), ['expression yields empty value: {n}']);

    await set_format('{n');
    await page.wait_text('.list-match-count', '0 of 3 lines rendered');
    assert.deepEqual(await lines(), ['(empty)', '(empty)', '(empty)']);
    assert.deepEqual(await page.texts('.list-error'), ["syntax error in expression `{n`: missing '}'"]);
  });

  test('Copy List puts every line on the clipboard, the empty one included', async () => {
    await set_format('{n}');
    await page.wait_text('.list-match-count', '2 of 3 lines rendered');
    await page.click('.list-results-actions .action-button');
    await page.wait_text('.list-status', 'Copied 3 lines to the clipboard.');
    assert.equal(readClipboard(), '\nHarbor Lights\nNight Train');
  });

  test('an export is written where the save dialog says, list.txt proposed; a cancelled one writes nothing', async () => {
    const out = path.join(dir, 'chosen.txt');
    driver.appendDialog({ path: out });
    driver.appendDialog({ path: null });
    await page.click('.list-results-actions .action-button:last-child');
    await page.wait_text('.list-status', `Saved to ${out}`);
    assert.equal(readFileSync(out, 'utf8'), '\nHarbor Lights\nNight Train');
    assert.deepEqual(driver.dialogLog().at(-1), {
      kind: 'save',
      defaultName: 'list.txt',
    });

    await page.click('.list-results-actions .action-button:last-child');
    await page.wait_text('.list-status', 'Export cancelled.');
    assert.equal(driver.dialogLog().length, 3);
  });

  test('a list longer than the view scrolls in its own box, the status line below it covering no row', async () => {
    const names = Array.from({ length: 40 }, (_, i) => `Harbor.Lights.S01E${String(i + 1).padStart(2, '0')}.mkv`);
    for (const name of names) writeFileSync(path.join(dir, name), 'x');
    driver.appendDialog({ paths: names.map((n) => path.join(dir, n)) });
    for (const [w, h] of [
      [720, 480],
      [1100, 720],
    ]) {
      await page.resize(w, h);
      await page.click('.list-toolbar .action-button');
      await page.wait_text('.list-status', /^Scanned 40 files locally/);
      const box = await page.run(`const results = document.querySelector('.list-results');
        const r = results.getBoundingClientRect();
        const status = document.querySelector('.list-status').getBoundingClientRect();
        return { scrolls: results.scrollHeight > results.clientHeight, statusBelow: status.top >= r.bottom - 0.5,
                 statusShown: status.bottom <= window.innerHeight };`);
      assert.deepEqual(box, { scrolls: true, statusBelow: true, statusShown: true }, `at ${w} x ${h}`);
      assert.deepEqual(await page.covered('.list-row', '.list-status'), [], `at ${w} x ${h}`);
      await page.click('.list-results-actions .action-button');
      await page.wait_text('.list-status', 'Copied 40 lines to the clipboard.');
      assert.deepEqual(await page.covered('.list-row', '.list-status'), [], `at ${w} x ${h}`);
      driver.appendDialog({ paths: names.map((n) => path.join(dir, n)) });
    }
  });
});
