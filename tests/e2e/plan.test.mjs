// The Rename screen's renaming in the real window, with real files in a
// temporary folder: the plan, Confirm Rename, the history and undo, the
// presets and Fetch Data Settings.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';

import {
  button,
  CONFIRM,
  STATUS,
  rows,
  waitRows,
  tree,
  setScheme,
  press,
  openPlan,
  renameGives,
  overlayGone,
} from './rename_plan.mjs';
import { Driver, wait_for } from './webdriver.mjs';

describe('plan, history and settings', () => {
  let driver;
  let files;
  before(async () => {
    driver = await Driver.start();
  });
  after(async () => {
    await driver?.stop();
  });
  // Every test starts with its own settings, history and folder of files.
  beforeEach(() => {
    rmSync(driver.configDir, { recursive: true, force: true });
    files = mkdtempSync(path.join(tmpdir(), 'reelwright-plan-'));
  });
  const folder = (entries) => {
    for (const [file, content] of Object.entries(entries)) writeFileSync(path.join(files, file), content);
    return files;
  };
  // Loads the folder into the open program: its names preview as they are.
  async function load(page, entries, d = driver) {
    const dir = folder(entries);
    d.scriptDialogs([{ paths: [dir] }]);
    await page.click(`.list-card:first-child ${button('Load Files')}`);
    await page.click('.load-menu-popup button:last-child');
    const names = Object.keys(entries).map((n) => `${n}|${path.extname(n).slice(1).toLowerCase()}`);
    await wait_for(
      'the folder loaded',
      async () => JSON.stringify((await rows(page, 'Original Files')).sort()) === JSON.stringify(names.sort()),
    );
  }

  test('a move renames on disk and in the list; renaming again finds nothing to do', async () => {
    const page = await driver.open();
    try {
      await load(page, { 'alpha.one.mkv': 'a', 'beta.two.avi': 'b' });
      await renameGives(page, 'Nothing to rename — the computed names already match the current filenames.');

      await setScheme(page, '{name.to_upper()}');
      await waitRows(page, 'New Names', ['ALPHA.ONE|mkv', 'BETA.TWO|avi']);
      await openPlan(page);
      assert.equal(await page.text('.modal-title'), 'Confirm Rename');
      assert.deepEqual(await page.texts('.modal-plan-old'), ['alpha.one.mkv', 'beta.two.avi']);
      assert.deepEqual(await page.texts('.modal-plan-new'), ['ALPHA.ONE.mkv', 'BETA.TWO.avi']);
      assert.equal(await page.text(CONFIRM), 'Rename 2 Files');
      await page.click(CONFIRM);
      await page.wait_text(STATUS, 'Renamed 2 files.');
      await overlayGone(page);

      assert.deepEqual(tree(files), ['ALPHA.ONE.mkv', 'BETA.TWO.avi']);
      await waitRows(page, 'Original Files', ['ALPHA.ONE.mkv|mkv', 'BETA.TWO.avi|avi']);
      await waitRows(page, 'New Names', ['ALPHA.ONE|mkv', 'BETA.TWO|avi']);
      // The selection followed the first file to its new name.
      assert.deepEqual(await page.texts('.list-card:first-child .list-row.selected .list-row-text'), ['ALPHA.ONE.mkv']);

      await renameGives(page, 'Nothing to rename — the computed names already match the current filenames.');
    } finally {
      await page.close();
    }
  });

  test('skip, then auto-number, against a name that exists', async () => {
    const page = await driver.open();
    try {
      await load(page, { 'a.mkv': 'mine', 'A.mkv': 'theirs', 'b.mkv': 'b' });
      await setScheme(page, '{name.to_upper()}');
      // Listed in the program's name order, whatever the letter case.
      await waitRows(page, 'Original Files', ['a.mkv|mkv', 'A.mkv|mkv', 'b.mkv|mkv']);
      await waitRows(page, 'New Names', ['A|mkv', 'A|mkv', 'B|mkv']);
      await openPlan(page);
      assert.equal(await page.text(CONFIRM), 'Rename 2 Files');
      await page.click(CONFIRM);
      await page.wait_text(STATUS, 'Renamed 1 file, 1 skipped (name already exists).');
      assert.deepEqual(tree(files), ['A.mkv', 'B.mkv', 'a.mkv']);
      assert.equal(readFileSync(path.join(files, 'A.mkv'), 'utf8'), 'theirs');

      await overlayGone(page);
      await openPlan(page);
      await page.click('[aria-label="What to do when the computed name already exists"] button:nth-child(2)');
      assert.match(await page.text('.modal-note'), /saved alongside it as "Name \(1\)\.ext"/);
      assert.equal(await page.text(CONFIRM), 'Rename 1 File');
      await page.click(CONFIRM);
      await page.wait_text(STATUS, 'Renamed 1 file.');
      assert.deepEqual(tree(files), ['A (1).mkv', 'A.mkv', 'B.mkv']);
      assert.equal(readFileSync(path.join(files, 'A (1).mkv'), 'utf8'), 'mine');
      assert.equal(readFileSync(path.join(files, 'A.mkv'), 'utf8'), 'theirs');
      await waitRows(page, 'Original Files', ['A (1).mkv|mkv', 'A.mkv|mkv', 'B.mkv|mkv']);
    } finally {
      await page.close();
    }
  });

  test('a copy into a new subfolder leaves the list as it was', async () => {
    const page = await driver.open();
    try {
      await load(page, { 'a.mkv': 'a', 'b.mkv': 'b' });
      await setScheme(page, 'Copies/{name}');
      await openPlan(page);
      await page.click('[aria-label="What to do with these files"] button:nth-child(2)');
      assert.match(
        await page.text('.modal-subtitle'),
        /^This will copy 2 files on disk right now\..* The original file is left exactly where it is; only the new copy\/symlink is created\. Some of these also place the file into a new subfolder — any missing folders are created automatically\.$/,
      );
      assert.equal(await page.text(CONFIRM), 'Copy 2 Files');
      await page.click(CONFIRM);
      await page.wait_text(STATUS, 'Copied 2 files.');
      assert.deepEqual(tree(files), ['Copies/a.mkv', 'Copies/b.mkv', 'a.mkv', 'b.mkv']);
      assert.equal(readFileSync(path.join(files, 'Copies/b.mkv'), 'utf8'), 'b');
      await waitRows(page, 'Original Files', ['a.mkv|mkv', 'b.mkv|mkv']);

      // The same files are planned again, with the action as chosen.
      await overlayGone(page);
      await openPlan(page);
      assert.equal(await page.text(CONFIRM), 'Copy 2 Files');
    } finally {
      await page.close();
    }
  });

  test('undoing a copy batch removes the copies and keeps the originals listed', async () => {
    const page = await driver.open();
    try {
      await load(page, { 'a.mkv': 'a', 'b.mkv': 'b' });
      await setScheme(page, 'C-{name}');
      await openPlan(page);
      await page.click('[aria-label="What to do with these files"] button:nth-child(2)');
      await page.click(CONFIRM);
      await page.wait_text(STATUS, 'Copied 2 files.');
      await overlayGone(page);
      assert.deepEqual(tree(files), ['C-a.mkv', 'C-b.mkv', 'a.mkv', 'b.mkv']);

      await page.click(button('History'));
      await page.wait_text('.history-batch-count', '2 files · Copy');
      await page.click('.history-undo-button');
      await page.wait_text(STATUS, 'Reverted 2 files.');
      assert.deepEqual(tree(files), ['a.mkv', 'b.mkv']);
      await page.click('.modal-actions .action-button');
      await overlayGone(page);
      // The originals were never in the copies' places: the list is as it was.
      await waitRows(page, 'Original Files', ['a.mkv|mkv', 'b.mkv|mkv']);
      await waitRows(page, 'New Names', ['C-a|mkv', 'C-b|mkv']);
    } finally {
      await page.close();
    }
  });

  test('excluding every row leaves nothing to rename', async () => {
    const page = await driver.open();
    try {
      await load(page, { 'a.mkv': 'a', 'b.mkv': 'b' });
      await setScheme(page, '{name}-x');
      await openPlan(page);
      await page.click('.modal-plan-remove');
      assert.equal(await page.text(CONFIRM), 'Rename 1 File');
      await page.click('.modal-plan-remove');
      assert.equal(await page.text('.modal-plan-list'), 'Every file was excluded — nothing left to rename.');
      assert.equal(await page.run('return document.querySelector(arguments[0]).disabled', CONFIRM), true);
      await page.click('.modal-actions .action-button:not(.primary)');
      await overlayGone(page);
      assert.deepEqual(tree(files), ['a.mkv', 'b.mkv']);
    } finally {
      await page.close();
    }
  });

  test('a batch of thousands of files scrolls with every entry in view where it belongs', async () => {
    // A short batch above the long one, so the long one starts inside the scrolled list.
    const entries = (n, prefix) =>
      Array.from({ length: n }, (_, i) => ({
        source: `/m/${prefix}${i}.mkv`,
        newPath: `/m/${prefix.toUpperCase()}${i}.mkv`,
      }));
    mkdirSync(driver.configDir, { recursive: true });
    writeFileSync(
      path.join(driver.configDir, 'history.json'),
      JSON.stringify([
        {
          id: 'short',
          timestamp: 1700000001000,
          action: 'copy',
          entries: entries(3, 's'),
        },
        {
          id: 'long',
          timestamp: 1700000000000,
          action: 'move',
          entries: entries(3000, 'x'),
        },
      ]),
    );
    const page = await driver.open();
    try {
      await page.click(button('History'));
      await wait_for(
        'both batches',
        async () => (await page.texts('.history-batch-count')).join() === '3 files · Copy,3000 files',
      );
      // Each entry shown in the list's view, with how far its top is from
      // where the long batch's first entry is (or would be) drawn.
      const inView = (fraction) =>
        page.run(
          `const list = document.querySelector('.history-batch-list');
           list.scrollTop = (list.scrollHeight - list.clientHeight) * arguments[0];
           return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => {
             const box = list.getBoundingClientRect();
             const column = document.querySelectorAll('.history-batch-entries')[1];
             const rows = [...column.querySelectorAll('.modal-plan-row')];
             const shown = rows.filter((r) => { const b = r.getBoundingClientRect(); return b.bottom > box.top && b.top < box.bottom; });
             done({
               rendered: rows.length,
               viewHeight: box.height,
               top: box.top,
               shown: shown.map((r) => [Number(r.querySelector('.modal-plan-old').textContent.slice(1, -4)), r.getBoundingClientRect().top - column.getBoundingClientRect().top]),
             });
           })));`,
          fraction,
        );
      for (const fraction of [0, 0.37, 0.5, 1]) {
        const view = await inView(fraction);
        assert.ok(view.rendered < 200, `${view.rendered} rows rendered at ${fraction}`);
        // Past the short batch the view is filled with consecutive entries,
        // each at its own place.
        if (fraction > 0)
          assert.ok(
            view.shown.length * 28 >= view.viewHeight - 56,
            `${view.shown.length} rows fill the view at ${fraction}`,
          );
        view.shown.forEach(([index, top], k) => {
          if (k > 0) assert.equal(index, view.shown[k - 1][0] + 1, `consecutive at ${fraction}`);
          assert.ok(Math.abs(top - index * 28) < 1, `entry ${index} drawn ${top}px down at ${fraction}`);
        });
        if (fraction === 1) assert.equal(view.shown.at(-1)[0], 2999);
      }
    } finally {
      await page.close();
    }
  });

  test('undo puts the files back and empties the history', async () => {
    const page = await driver.open();
    try {
      await load(page, { 'a.mkv': 'a', 'b.mkv': 'b' });
      await page.click(button('History'));
      await page.wait_text('.modal-note', 'No renames yet — this fills in after you use Rename.');
      await page.click('.modal-actions .action-button');
      await overlayGone(page);

      await setScheme(page, 'Moved/{name.to_upper()}');
      await openPlan(page);
      await page.click(CONFIRM);
      await page.wait_text(STATUS, 'Renamed 2 files.');
      assert.deepEqual(tree(files), ['Moved/A.mkv', 'Moved/B.mkv']);
      await waitRows(page, 'Original Files', ['A.mkv|mkv', 'B.mkv|mkv']);

      await page.click(button('History'));
      await page.wait_text('.history-batch-count', '2 files');
      assert.deepEqual(await page.texts('.history-batch-entries .modal-plan-old'), ['A.mkv', 'B.mkv']);
      assert.deepEqual(await page.texts('.history-batch-entries .modal-plan-new'), ['a.mkv', 'b.mkv']);
      await page.click('.history-undo-button');
      await page.wait_text(STATUS, 'Reverted 2 files.');
      await page.wait_text('.modal-note', 'No renames yet — this fills in after you use Rename.');
      assert.deepEqual(tree(files), ['a.mkv', 'b.mkv']);
      assert.ok(existsSync(path.join(files, 'Moved')));
      await page.click('.modal-actions .action-button');
      await waitRows(page, 'Original Files', ['a.mkv|mkv', 'b.mkv|mkv']);

      await page.click(button('History'));
      await page.wait_text('.modal-note', 'No renames yet — this fills in after you use Rename.');
      assert.deepEqual(await page.invoke('list_rename_history'), ['resolved', []]);
    } finally {
      await page.close();
    }
  });

  test('a preset saved, applied by its number key, and refused for a blank scheme', async () => {
    const page = await driver.open();
    try {
      await load(page, { 'a.mkv': 'a' });
      await setScheme(page, '{name} preset');
      await page.click(button('Presets'));
      await page.wait_text('.preset-row[data-slot="3"] .preset-expression', 'Unused');
      await page.click('.preset-row[data-slot="3"] .preset-save-button');
      await page.wait_text('.preset-row[data-slot="3"] .preset-expression', '{name} preset');
      await page.click('.modal-actions .action-button');
      await overlayGone(page);

      await setScheme(page, '{name}');
      // A digit typed into the scheme field is typed.
      await page.type('#expression', '3');
      assert.equal(await page.run('return document.getElementById("expression").value'), '{name}3');
      await press(page, '3');
      await page.wait_text(STATUS, 'Applied preset 3.');
      assert.equal(await page.run('return document.getElementById("expression").value'), '{name} preset');
      await waitRows(page, 'New Names', ['a preset|mkv']);
      // An empty slot's key does nothing.
      await press(page, '4');
      assert.equal(await page.run('return document.getElementById("expression").value'), '{name} preset');

      await setScheme(page, '');
      await page.click(button('Presets'));
      await page.wait_text('.preset-row[data-slot="3"] .preset-expression', '{name} preset');
      await page.click('.preset-row[data-slot="4"] .preset-save-button');
      await page.wait_text(STATUS, "Couldn't save preset 4: Can't save an empty naming scheme as a preset.");
      await page.wait_text('.preset-row[data-slot="4"] .preset-expression', 'Unused');
      assert.deepEqual(await page.invoke('list_presets'), ['resolved', { 3: '{name} preset' }]);
    } finally {
      await page.close();
    }
  });

  test('a token saved without its text in the settings file, then removed', async () => {
    const page = await driver.open();
    const secret = 'tok-e2e-5f3a9c';
    try {
      await page.click(button('Fetch Data Settings'));
      assert.equal(
        await page.run('return document.getElementById("tmdb-token").placeholder'),
        'Paste your TMDB token here',
      );
      await page.type('#tmdb-token', ` ${secret} `);
      await page.click(CONFIRM);
      await page.wait_text(STATUS, 'Fetch Data settings saved.');
      await overlayGone(page);
      const stored = readFileSync(path.join(driver.configDir, 'settings.json'), 'utf8');
      assert.ok(JSON.parse(stored).tmdb_token, 'a token is stored');
      assert.ok(!stored.includes(secret), 'the token is not stored in plain text');
      assert.deepEqual(await page.invoke('get_tmdb_token'), ['resolved', true]);

      await page.click(button('Fetch Data Settings'));
      assert.equal(await page.run('return document.getElementById("tmdb-token").value'), '');
      assert.equal(
        await page.run('return document.getElementById("tmdb-token").placeholder'),
        '•••••••••• (already saved — enter a new token to replace it)',
      );
      await page.click('.modal-inline-remove');
      await page.wait_text(STATUS, 'TMDB token removed.');
      assert.equal(await page.run('return document.querySelector(".modal-inline-remove")'), null);
      assert.equal(
        await page.run('return document.getElementById("tmdb-token").placeholder'),
        'Paste your TMDB token here',
      );
      assert.deepEqual(await page.invoke('get_tmdb_token'), ['resolved', false]);
      assert.equal(
        JSON.parse(readFileSync(path.join(driver.configDir, 'settings.json'), 'utf8')).tmdb_token ?? null,
        null,
      );
    } finally {
      await page.close();
    }
  });

  test('a source option picked is found again after a reopen', async () => {
    let page = await driver.open();
    const tvSource = '[aria-label="Which source Fetch Data uses for TV episodes"]';
    const movieSource = '[aria-label="Which source Fetch Data uses for movies"]';
    try {
      await page.click(button('Fetch Data Settings'));
      await page.click(`${tvSource} button:nth-child(2)`);
      await page.click(`${movieSource} button:nth-child(2)`);
      assert.match(await page.text('.modal-card'), /free, no API token needed at all/);
      await wait_for('the sources saved', async () => {
        const [, tv] = await page.invoke('get_tv_metadata_source');
        const [, movie] = await page.invoke('get_movie_metadata_source');
        return tv === 'tvmaze' && movie === 'omdb';
      });
      await page.close();

      page = await driver.open();
      await page.click(button('Fetch Data Settings'));
      await wait_for('the stored sources shown', () =>
        page.run(
          `return [arguments[0], arguments[1]].map((s) => document.querySelector(s + ' .selected')?.textContent).join() === 'TVmaze,OMDb'`,
          tvSource,
          movieSource,
        ),
      );
    } finally {
      await page.close();
    }
  });

  test('a rename job that ends without a result counts every file as failed and records nothing', async () => {
    const short = await Driver.start({
      env: { REELWRIGHT_TEST_SHORT_JOBS: 'execute_rename' },
    });
    const page = await short.open();
    try {
      await load(page, { 'a.mkv': 'a', 'b.mkv': 'b' }, short);
      await setScheme(page, '{name}-x');
      await openPlan(page);
      await page.click(CONFIRM);
      await page.wait_text(STATUS, 'Renamed 0 files, 2 failed.');
      await waitRows(page, 'Original Files', ['a.mkv|mkv', 'b.mkv|mkv']);
      assert.deepEqual(await page.invoke('list_rename_history'), ['resolved', []]);
    } finally {
      await page.close();
      await short.stop();
    }
  });
});
