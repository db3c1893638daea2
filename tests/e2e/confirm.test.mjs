// Confirm Rename with a long plan in the real window: what the list shows
// at the smallest, the default and a large window, and the keyboard's way to
// carry the plan out.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { button, openPlan, overlayGone, rows, setScheme, STATUS, tree } from './rename_plan.mjs';
import { Driver, wait_for } from './webdriver.mjs';

describe('Confirm Rename', () => {
  let driver;
  let files;
  before(async () => {
    driver = await Driver.start();
    files = mkdtempSync(path.join(tmpdir(), 'reelwright-confirm-'));
  });
  after(async () => {
    await driver?.stop();
    rmSync(files, { recursive: true, force: true });
  });

  test('Confirm Rename fills its dialog with a long plan, keeps each file name in view, and Enter carries it out', async () => {
    const page = await driver.open();
    try {
      const names = Array.from(
        { length: 30 },
        (_, i) => `[Erai-raws] One Piece - ${1050 + i} [1080p][Multiple Subtitle].mkv`,
      );
      for (const n of names) writeFileSync(path.join(files, n), n);
      driver.scriptDialogs([{ paths: [files] }]);
      await page.click(`.list-card:first-child ${button('Load Files')}`);
      await page.click('.load-menu-popup button:last-child');
      await wait_for('the folder loaded', async () => (await rows(page, 'Original Files')).length === names.length);
      const folderName = 'Erai-raws One Piece - The Long Running Series With A Long Folder Name';
      await setScheme(page, `${folderName}/{name}`);
      await openPlan(page);
      // Per row fully in the list's view: whether the end of the file name
      // (its last 16 characters: number, tags, extension) lies inside the
      // shown part of the target.
      const shown = () =>
        page.run(`const list = document.querySelector('.modal-plan-list').getBoundingClientRect();
          const out = [];
          for (const row of document.querySelectorAll('.modal-plan-row')) {
            const r = row.getBoundingClientRect();
            if (r.top < list.top || r.bottom > list.bottom) continue;
            const target = row.querySelector('.modal-plan-new');
            const box = target.getBoundingClientRect();
            const name = target.title.slice(target.title.lastIndexOf('/') + 1).slice(-16);
            const walker = document.createTreeWalker(target, NodeFilter.SHOW_TEXT);
            let whole = true;
            for (let t = walker.nextNode(), at = 0; t; at += t.length, t = walker.nextNode()) {
              const from = Math.max(0, target.title.length - name.length - at);
              if (from >= t.length) continue;
              const range = document.createRange();
              range.setStart(t, from);
              range.setEnd(t, t.length);
              const clip = t.parentElement.getBoundingClientRect();
              for (const c of range.getClientRects())
                if (c.left < Math.max(box.left, clip.left) - 0.5 || c.right > Math.min(box.right, clip.right) + 0.5) whole = false;
            }
            out.push(whole);
          }
          return out;`);
      for (const [w, h, least] of [
        [1100, 720, 7],
        [720, 480, 2],
        [1600, 1000, 13],
      ]) {
        await page.resize(w, h);
        const rowsShown = await shown();
        assert.ok(rowsShown.length >= least, `${rowsShown.length} rows in view at ${w} x ${h}`);
        assert.deepEqual(
          rowsShown,
          rowsShown.map(() => true),
          `every file name in view at ${w} x ${h}`,
        );
        // The dialog takes the window's height for the list, less its margins.
        const card = await page.run('return document.querySelector(".modal-card").getBoundingClientRect().height');
        assert.ok(Math.abs(card - (h - 64)) <= 1, `the dialog ${card}px high at ${w} x ${h}`);
      }
      await page.resize(1100, 720);

      // The primary button holds the focus: one Enter renames.
      assert.equal(await page.run('return document.activeElement?.textContent'), 'Rename 30 Files');
      await page.driver.request('POST', `${page.base}/actions`, {
        actions: [
          {
            type: 'key',
            id: 'keyboard',
            actions: [
              { type: 'keyDown', value: '\uE007' },
              { type: 'keyUp', value: '\uE007' },
            ],
          },
        ],
      });
      await page.wait_text(STATUS, 'Renamed 30 files.');
      await overlayGone(page);
      assert.deepEqual(tree(files), names.map((n) => `${folderName}/${n}`).sort());
    } finally {
      await page.close();
    }
  });
});
