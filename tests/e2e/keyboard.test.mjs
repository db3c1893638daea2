// The Rename screen and its dialogs from the keyboard alone, in the real
// window: the lists are list boxes, the focus stays with the control the
// user pressed, and Escape closes a dialog as its Cancel or Close does.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import { wait_for, window_suite } from './webdriver.mjs';

const KEY = {
  tab: '\uE004',
  enter: '\uE007',
  escape: '\uE00C',
  pageUp: '\uE00E',
  pageDown: '\uE00F',
  end: '\uE010',
  home: '\uE011',
  up: '\uE013',
  down: '\uE015',
};
const button = (label) => `.list-icon-button[aria-label="${label}"]`;
const ORIGINALS = '.list-card:first-child .list-card-body';
const NEW_NAMES = '.list-card:last-child .list-card-body';
const MATCH = '.rename-actions .action-button:not(.primary)';
const RENAME = '.rename-actions .action-button.primary';

const overlays = (page) => page.run('return document.querySelectorAll(".modal-overlay").length');
const focused = (page, selector) =>
  page.run('return document.activeElement === document.querySelector(arguments[0])', selector);
// The focused element, described for a failing assertion.
const focusedOne = (page) =>
  page.run(
    `const e = document.activeElement;
     return e ? e.tagName + '.' + e.className + ' ' + (e.getAttribute('aria-label') ?? e.textContent.slice(0, 30)) : null`,
  );

// The selected row of a card's list (Original Files unless named): its
// text, and whether the whole row lies inside the list's box (as the user
// sees it).
const selection = (page, list = ORIGINALS) =>
  page.run(
    `const body = document.querySelector(arguments[0]);
     const row = body.querySelector('.list-row.selected');
     if (!row) return null;
     const b = body.getBoundingClientRect();
     const r = row.getBoundingClientRect();
     return { name: row.querySelector('.list-row-text').textContent, inView: r.top >= b.top && r.bottom <= b.bottom };`,
    list,
  );

describe('the keyboard', () => {
  const w = window_suite('keyboard');

  // Files f000.mkv, f001.mkv, ... (as many digits as the last needs) in a
  // folder loaded through Select Folder….
  const fileName = (count, i) => `f${String(i).padStart(String(count - 1).length, '0')}.mkv`;
  async function loadFiles(page, count) {
    for (let i = 0; i < count; i++) writeFileSync(path.join(w.files, fileName(count, i)), '');
    w.driver.scriptDialogs([{ paths: [w.files] }]);
    await page.click(`.list-card:first-child ${button('Load Files')}`);
    await page.click('.load-menu-popup button:last-child');
    await wait_for(
      'the files loaded',
      async () =>
        (await page.run('return document.querySelector(arguments[0]).getAttribute("aria-label")', ORIGINALS)) &&
        (await selection(page))?.name === fileName(count, 0),
    );
  }

  test('the selection made in one card, by a click or a key, is in view in the other too', async () => {
    const page = await w.driver.open();
    try {
      // Far longer than a card, and than the windowed column renders at once.
      const count = 1500;
      await loadFiles(page, count);
      // Each step's selection, as both cards show it once they have followed.
      const both = (i) => `f${String(i).padStart(4, '0')}`;
      const shown = async (i) =>
        wait_for(`row ${i} selected and in view in both cards`, async () => {
          const [original, renamed] = [await selection(page), await selection(page, NEW_NAMES)];
          return original?.name === `${both(i)}.mkv` && original.inView && renamed?.name === both(i) && renamed.inView;
        });
      const focus = (list) => page.run('document.querySelector(arguments[0]).focus()', list);
      await focus(ORIGINALS);
      await page.press(KEY.end);
      await shown(count - 1);
      // A click halfway down, with New Names scrolled elsewhere.
      await page.run('document.querySelector(arguments[0]).scrollTop = 0', NEW_NAMES);
      await page.run(
        'const l = document.querySelector(arguments[0]); l.scrollTop = l.scrollHeight / 2 - l.clientHeight / 2',
        ORIGINALS,
      );
      await page.click(`${ORIGINALS} .list-row[data-id="${path.join(w.files, `${both(750)}.mkv`)}"]`);
      await shown(750);
      await page.press(KEY.home);
      await shown(0);
      // The keys in New Names move Original Files along.
      await focus(NEW_NAMES);
      await page.press(KEY.end, KEY.up);
      await shown(count - 2);
      await page.press(KEY.pageUp);
      const paged = await wait_for('a page up in New Names', async () => {
        const s = await selection(page, NEW_NAMES);
        return s?.name !== both(count - 2) && s;
      });
      await shown(Number(paged.name.slice(1)));
    } finally {
      await page.close();
    }
  });

  test('a list takes the focus, and the arrows, Home/End and Page Up/Down move the selection and keep it in view', async () => {
    const page = await w.driver.open();
    try {
      // More rows than the windowed column renders at once.
      await loadFiles(page, 400);
      await page.run('document.querySelector(".sidebar-settings-button").focus()');
      await page.press(KEY.tab);
      assert.equal(await focused(page, ORIGINALS), true, `Tab reaches the list, not ${await focusedOne(page)}`);
      assert.equal(await page.run('return document.activeElement.getAttribute("role")'), 'listbox');

      const steps = [
        [KEY.down, 'f001.mkv'],
        [KEY.down, 'f002.mkv'],
        [KEY.up, 'f001.mkv'],
        [KEY.end, 'f399.mkv'],
        [KEY.up, 'f398.mkv'],
        [KEY.home, 'f000.mkv'],
      ];
      for (const [key, name] of steps) {
        await page.press(key);
        await wait_for(`${name} selected and in view`, async () => {
          const s = await selection(page);
          return s?.name === name && s.inView;
        });
      }
      // A page is as many rows as the box shows: more than one, fewer than all.
      await page.press(KEY.pageDown);
      const paged = await wait_for('a page down', async () => {
        const s = await selection(page);
        return s?.name !== 'f000.mkv' && s?.inView && s;
      });
      const at = Number(paged.name.slice(1, 4));
      assert.ok(at > 3 && at < 40, `page down moved to ${paged.name}`);
      await page.press(KEY.pageDown, KEY.pageUp);
      await wait_for('back a page', async () => (await selection(page))?.name === paged.name);
      assert.equal(await focused(page, ORIGINALS), true, 'the focus stays on the list');

      // The list tools act on the row chosen from the keyboard.
      await page.press(KEY.end);
      await wait_for('the last row', async () => (await selection(page))?.name === 'f399.mkv');
      await page.click(button('Exclude Selected'));
      await wait_for('the last row excluded', async () => (await selection(page))?.name === 'f398.mkv');
      const newNames = await page.run(
        'return document.querySelector(".list-card:last-child .list-card-body").getAttribute("role")',
      );
      assert.equal(newNames, 'listbox', 'New Names is a list box too');
    } finally {
      await page.close();
    }
  });

  test('the focus stays with the control pressed: Select Files…, Match, Save Current, Undo', async () => {
    // Two moved batches to undo.
    const batch = (id, name) => {
      writeFileSync(path.join(w.files, `${name}-new.mkv`), '');
      return {
        id,
        timestamp: 1700000000000,
        action: 'move',
        entries: [{ source: path.join(w.files, `${name}.mkv`), newPath: path.join(w.files, `${name}-new.mkv`) }],
      };
    };
    mkdirSync(w.driver.configDir, { recursive: true });
    writeFileSync(
      path.join(w.driver.configDir, 'history.json'),
      JSON.stringify([batch('b2', 'two'), batch('b1', 'one')]),
    );
    const page = await w.driver.open();
    try {
      writeFileSync(path.join(w.files, 'Show.S01E01.mkv'), '');
      w.driver.scriptDialogs([{ paths: [path.join(w.files, 'Show.S01E01.mkv')] }]);
      const loadButton = `.list-card:first-child ${button('Load Files')}`;
      await page.run('document.querySelector(arguments[0]).focus()', loadButton);
      await page.press(KEY.enter);
      await page.element('.load-menu-popup');
      await page.press(KEY.tab, KEY.enter);
      await wait_for('the file loaded', async () => (await selection(page))?.name === 'Show.S01E01.mkv');
      assert.equal(await focused(page, loadButton), true, `after Select Files…: ${await focusedOne(page)}`);

      await page.run('document.querySelector(arguments[0]).focus()', MATCH);
      await page.press(KEY.enter);
      // Match ends with its message (or Fetch Data's, asking for a token).
      await wait_for(
        'Match to end',
        async () =>
          (await page.run(
            'const b = document.querySelector(arguments[0]); return !b.disabled && b.textContent === "Match"',
            MATCH,
          )) && (await page.run('return !!document.querySelector(".status-bar")')),
      );
      await wait_for('the focus back on Match', () => focused(page, MATCH)).catch(async () =>
        assert.fail(`after Match: ${await focusedOne(page)}`),
      );

      await page.click(button('Presets'));
      const save = '.preset-row[data-slot="1"] .preset-save-button';
      await page.run('document.querySelector(arguments[0]).focus()', save);
      await page.press(KEY.enter);
      await wait_for(
        'the preset saved',
        async () => (await page.texts('.preset-row[data-slot="1"] .preset-expression-empty')).length === 0,
      );
      await wait_for('the focus back on Save Current', () => focused(page, save)).catch(async () =>
        assert.fail(`after Save Current: ${await focusedOne(page)}`),
      );
      await page.press(KEY.escape);
      await wait_for('Presets to close', async () => (await overlays(page)) === 0);

      await page.click(button('History'));
      await wait_for('two batches', async () => (await page.texts('.history-batch')).length === 2);
      await page.run('document.querySelector(".history-undo-button").focus()');
      await page.press(KEY.enter);
      await wait_for('the first batch undone', async () => (await page.texts('.history-batch')).length === 1);
      // The pressed Undo left with its batch: the next one takes the focus.
      await wait_for('the focus on the next Undo', () => focused(page, '.history-undo-button')).catch(async () =>
        assert.fail(`after Undo: ${await focusedOne(page)}`),
      );
    } finally {
      await page.close();
    }
  });

  test('Escape closes every dialog as its Cancel or Close does, but not the theme dialog', async () => {
    const page = await w.driver.open();
    try {
      await loadFiles(page, 2);
      await page.click(button('Naming Scheme'));
      await page.type('#expression', '-x');
      // A row excluded from the keyboard hands the focus to the next row's ✕.
      await wait_for('the plan', async () => {
        if ((await overlays(page)) === 0) await page.click(RENAME);
        return (await page.texts('.modal-plan-row')).length === 2;
      });
      await page.run('document.querySelector(".modal-plan-remove").focus()');
      await page.press(KEY.enter);
      await wait_for('one row left', async () => (await page.texts('.modal-plan-row')).length === 1);
      assert.equal(await focused(page, '.modal-plan-remove'), true, `after ✕: ${await focusedOne(page)}`);
      await page.press(KEY.escape);
      await wait_for('the plan closed', async () => (await overlays(page)) === 0);

      const openers = [
        [RENAME, 'Confirm Rename'],
        [button('History'), 'Rename History'],
        [button('Presets'), 'Naming Scheme Presets'],
        [button('Fetch Data Settings'), 'Fetch Data Settings'],
      ];
      for (const [opener, title] of openers) {
        await page.run('document.querySelector(arguments[0]).focus()', opener);
        await wait_for(`${title} to open`, async () => {
          if ((await overlays(page)) === 0) await page.press(KEY.enter);
          return (await page.run('return document.querySelector(".modal-title")?.textContent')) === title;
        });
        await page.press(KEY.escape);
        await wait_for(`${title} to close on Escape`, async () => (await overlays(page)) === 0);
        assert.equal(await focused(page, opener), true, `${title}: the focus is given back`);
      }
      // The dialog keeps its fields as Cancel does.
      await page.click(button('Fetch Data Settings'));
      await page.type('#tmdb-token', 'abc');
      await page.press(KEY.escape);
      await wait_for('closed', async () => (await overlays(page)) === 0);

      await page.click('.sidebar-settings-button');
      await page.element('.theme-grid');
      // Keys are handled in turn: once the Tab after it has moved the focus,
      // the Escape has had its effect.
      const before = await focusedOne(page);
      await page.press(KEY.escape, KEY.tab);
      await wait_for('the Tab after the Escape', async () => (await focusedOne(page)) !== before);
      assert.equal(await overlays(page), 1, 'the theme dialog has no keyboard shortcut');
      await page.click('.modal-actions .action-button');

      await page.click('[data-screen="subtitles"]');
      await page.click('.subtitles-settings-button');
      await page.element('.modal-card');
      await page.press(KEY.escape);
      await wait_for('Subtitle Settings to close on Escape', async () => (await overlays(page)) === 0);
    } finally {
      await page.close();
    }
  });
});
