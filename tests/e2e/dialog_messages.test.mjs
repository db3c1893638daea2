// What a dialog of the Rename screen tells, in the real window: only its own
// messages, failures in the warning colour above its buttons; and a failed
// Undo keeps its batch listed.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import { wait_for, window_suite } from './webdriver.mjs';

const button = (label) => `.list-icon-button[aria-label="${label}"]`;
const CONFIRM = '.modal-actions .action-button.primary';
const overlays = (page) => page.run('return document.querySelectorAll(".modal-overlay").length');

// The open dialog's message: its text, colour, and whether it stands right
// above the button row.
const dialogMessage = (page) =>
  page.run(`const m = document.querySelector('.modal-card .modal-status');
    return m && { text: m.textContent, color: getComputedStyle(m).color,
                  aboveButtons: m.nextElementSibling?.classList.contains('modal-actions') ?? false };`);
const cardText = (page) => page.run('return document.querySelector(".modal-card")?.innerText ?? ""');

describe('dialog messages', () => {
  const w = window_suite('messages');

  test('a dialog shows its own messages only, failures in the warning colour above its buttons', async () => {
    const page = await w.driver.open();
    try {
      for (const name of ['a.mkv', 'b.mkv']) writeFileSync(path.join(w.files, name), '');
      w.driver.scriptDialogs([{ paths: [w.files] }]);
      await page.click(`.list-card:first-child ${button('Load Files')}`);
      await page.click('.load-menu-popup button:last-child');
      await wait_for(
        'the files loaded',
        async () => (await page.texts('.list-card:first-child .list-row')).length === 2,
      );
      await page.click(button('Naming Scheme'));
      await page.type('#expression', '-x');
      await wait_for('the plan', async () => {
        if ((await overlays(page)) === 0) await page.click('.rename-actions .action-button.primary');
        return (await page.texts('.modal-plan-row')).length === 2;
      });
      await page.click(CONFIRM);
      await page.wait_text('.status-bar', 'Renamed 2 files.');
      await wait_for('the plan closed', async () => (await overlays(page)) === 0);

      // Another operation's message stays out of the dialog.
      await page.click(button('Presets'));
      await page.element('.preset-row');
      assert.doesNotMatch(await cardText(page), /Renamed 2 files/);
      assert.equal(await dialogMessage(page), null);
      await page.click('.preset-row[data-slot="1"] .preset-save-button');
      await wait_for(
        'the slot saved',
        async () => (await page.texts('.preset-row[data-slot="1"] .preset-expression-empty')).length === 0,
      );
      await page.click('.preset-row[data-slot="1"] .preset-expression');
      const applied = await wait_for('the applied message', () => dialogMessage(page));
      assert.deepEqual(applied, { text: 'Applied preset 1.', color: applied.color, aboveButtons: true });
      assert.notEqual(applied.color, 'rgb(255, 138, 138)');
      await page.click('.modal-actions .action-button');
      await wait_for('Presets closed', async () => (await overlays(page)) === 0);

      // A failure: the folder of the settings replaced by a file (a save
      // still in flight may make the folder again in between: until the file
      // stands).
      await wait_for('the folder replaced by a file', () => {
        rmSync(w.driver.configDir, { recursive: true, force: true });
        writeFileSync(w.driver.configDir, 'not a folder');
        return true;
      });
      await page.click(button('Fetch Data Settings'));
      assert.equal(await dialogMessage(page), null, "the earlier message is not the new dialog's");
      await page.type('#tmdb-token', 'tok');
      await page.click(CONFIRM);
      const failed = await wait_for('the failure', () => dialogMessage(page));
      assert.match(failed.text, /^Couldn't save: .+/);
      assert.equal(failed.color, 'rgb(255, 138, 138)');
      assert.equal(failed.aboveButtons, true);
    } finally {
      await page.close();
      rmSync(w.driver.configDir, { recursive: true, force: true });
    }
  });

  test('a failed Undo keeps its batch listed', async () => {
    writeFileSync(path.join(w.files, 'new.mkv'), '');
    const batch = {
      id: 'b1',
      timestamp: 1700000000000,
      action: 'move',
      entries: [{ source: path.join(w.files, 'old.mkv'), newPath: path.join(w.files, 'new.mkv') }],
    };
    mkdirSync(w.driver.configDir, { recursive: true });
    const history = path.join(w.driver.configDir, 'history.json');
    writeFileSync(history, JSON.stringify([batch]));
    const page = await w.driver.open();
    try {
      await page.click(button('History'));
      await wait_for('the batch listed', async () => (await page.texts('.history-batch')).length === 1);
      // The log loses the batch behind the dialog's back.
      writeFileSync(history, '[]');
      await page.click('.history-undo-button');
      const failed = await wait_for('the failure', () => dialogMessage(page));
      assert.equal(failed.text, "Undo failed: That rename batch isn't in the history log anymore.");
      assert.equal(failed.color, 'rgb(255, 138, 138)');
      // Give a wrong re-listing the time to land.
      await new Promise((r) => setTimeout(r, 500));
      assert.equal((await page.texts('.history-batch')).length, 1, 'the batch stays listed');
      assert.equal(await page.run('return document.querySelector(".history-undo-button").disabled'), false);
      assert.equal(existsSync(path.join(w.files, 'new.mkv')), true);
    } finally {
      await page.close();
    }
  });
});
