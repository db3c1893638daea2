// The Filter screen in the real window on real files: the scan's chips,
// counts and descriptions for a TV, a movie and an unmatched file, the season
// filter, and the copied paths read back from the X clipboard.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { Driver, readClipboard, wait_for } from './webdriver.mjs';
import { assert_windowed } from './windowed_rows.mjs';

const NAMES = ['2019.mkv', 'Harbor.Lights.S01E02.720p.mkv', 'Harbor.Lights.S02E01.mkv', 'Night.Train.2011.1080p.mp4'];
const chips = (page, group) =>
  page.run(
    'return [...document.querySelectorAll(`[aria-label="${arguments[0]}"] .filter-chip`)].map((c) => c.textContent)',
    group,
  );
const click_chip = (page, group, text) =>
  page.run(
    'return [...document.querySelectorAll(`[aria-label="${arguments[0]}"] .filter-chip`)].find((c) => c.textContent === arguments[1]).click()',
    group,
    text,
  );

describe('Filter screen', () => {
  let driver;
  let page;
  let dir;
  const paths = () => NAMES.map((n) => path.join(dir, n));
  before(async () => {
    driver = await Driver.start();
    dir = mkdtempSync(path.join(tmpdir(), 'reelwright-filter-'));
    for (const name of NAMES) writeFileSync(path.join(dir, name), 'x');
    driver.scriptDialogs([{ paths: paths() }]);
    page = await driver.open();
    await page.click('[data-screen="filter"]');
  });
  after(async () => {
    await page?.close();
    await driver?.stop();
    rmSync(dir, { recursive: true, force: true });
  });

  test('the scan gives each file its record, and the chips that apply', async () => {
    assert.equal(await page.text('.filter-loaded-count'), 'No files loaded');
    assert.match(await page.text('.filter-empty-note'), /^Load files to filter them by extension/);
    await page.click('.filter-toolbar .action-button');
    await page.wait_text('.filter-match-count', '4 of 4 files match');
    assert.equal(await page.text('.filter-loaded-count'), '4 files loaded');
    assert.equal(await page.text('.filter-status'), 'Scanned 4 files locally (no network calls).');
    assert.deepEqual(await chips(page, 'Filter by extension'), ['MKV', 'MP4']);
    assert.deepEqual(await chips(page, 'Filter by media kind'), ['TV', 'Movies', 'Unmatched']);
    assert.deepEqual(await chips(page, 'Filter by resolution'), ['Unknown', '1080p', '720p']);
    assert.deepEqual(await chips(page, 'Filter by video codec'), []);
    assert.deepEqual(await page.texts('.filter-row-name'), NAMES);
    assert.deepEqual(await page.texts('.filter-row-subtitle'), [
      'Unmatched',
      'Harbor Lights · S01E02 · 720p',
      'Harbor Lights · S02E01',
      'Night Train (2011) · 1080p',
    ]);
    assert.equal(await page.run('return document.querySelectorAll(".filter-chip:not(.selected)").length'), 0);
  });

  test('a season lists that season of TV only; turning TV off empties it', async () => {
    await page.type('.filter-season-input', '2');
    await wait_for('one match', async () => (await page.text('.filter-match-count')) === '1 of 4 files match');
    assert.deepEqual(await page.texts('.filter-row-name'), ['Harbor.Lights.S02E01.mkv']);

    await click_chip(page, 'Filter by media kind', 'TV');
    await page.wait_text('.filter-match-count', '2 of 4 files match');
    assert.equal(await page.run('return document.querySelector(".filter-season-input")'), null);
    await click_chip(page, 'Filter by media kind', 'TV');
    await page.wait_text('.filter-match-count', '4 of 4 files match');
    assert.equal(await page.run('return document.querySelector(".filter-season-input").value'), '');
  });

  test('the matching paths are copied one a line, and no match disables the copy', async () => {
    await page.type('.filter-name-input', 'HARBOR');
    await page.wait_text('.filter-match-count', '2 of 4 files match');
    await page.click('.filter-results-header .action-button');
    await page.wait_text('.filter-status', 'Copied 2 file paths to the clipboard.');
    assert.equal(readClipboard(), paths().slice(1, 3).join('\n'));

    await click_chip(page, 'Filter by resolution', '720p');
    await page.type('.filter-season-input', '1');
    await page.wait_text('.filter-match-count', '0 of 4 files match');
    assert.equal(await page.text('.filter-results .filter-empty-note'), 'No files match the current filters.');
    assert.equal(
      await page.run('return document.querySelector(".filter-results-header .action-button").disabled'),
      true,
    );
  });

  test('with many files the rows scroll, and the status line under them covers none', async () => {
    const many = Array.from({ length: 600 }, (_, i) =>
      path.join(dir, `Night.Train.Part${String(i).padStart(3, '0')}.mkv`),
    );
    for (const name of many) writeFileSync(name, 'x');
    driver.appendDialog({ paths: many });
    await page.click('.filter-toolbar .action-button');
    await page.wait_text('.filter-match-count', '600 of 600 files match');
    await page.wait_text('.filter-status', 'Scanned 600 files locally (no network calls).');
    assert.deepEqual(await page.covered('.filter-row', '.filter-status'), []);
    assert.deepEqual(await page.covered('.filter-row', '.filter-criteria'), []);
    const list = {
      scroller: '.filter-results',
      column: '.filter-rows',
      row: '.filter-row',
      pitch: 44,
    };
    await assert_windowed(page, {
      ...list,
      count: 600,
      index: (text) => Number(/Part(\d+)/.exec(text)[1]),
    });

    // Narrowed while scrolled to the end: the view shows the last matches,
    // not the empty place where the long list's rows were.
    await page.type('.filter-name-input', 'part01');
    await page.wait_text('.filter-match-count', '10 of 600 files match');
    const shown = await page.covered('.filter-row-name', '.filter-results');
    assert.ok(shown.length > 0);
    assert.deepEqual(
      shown,
      many.slice(20 - shown.length, 20).map((p) => path.basename(p)),
    );
  });
});
