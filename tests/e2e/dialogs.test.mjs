// Every dialog of the page in the real window, as a keyboard and mouse user
// meets it: the focus stays inside while it is open, only a click on the
// backdrop itself closes it, and its failures are shown where they can be read.
import assert from 'node:assert/strict';
import { rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import { wait_for, window_suite } from './webdriver.mjs';

const TAB = '\uE004';
const SHIFT = '\uE008';
const ENTER = '\uE007';

const button = (label) => `.list-icon-button[aria-label="${label}"]`;
const RENAME = '.rename-actions .action-button.primary';
const TV_SOURCE = '[aria-label="Which source Fetch Data uses for TV episodes"]';

function keys(page, sequence) {
  return page.driver.request('POST', `${page.base}/actions`, {
    actions: [{ type: 'key', id: 'keyboard', actions: sequence }],
  });
}
const press = (page, key) =>
  keys(page, [
    { type: 'keyDown', value: key },
    { type: 'keyUp', value: key },
  ]);
const shiftTab = (page) =>
  keys(page, [
    { type: 'keyDown', value: SHIFT },
    { type: 'keyDown', value: TAB },
    { type: 'keyUp', value: TAB },
    { type: 'keyUp', value: SHIFT },
  ]);

// A press at one point of the window and its release at another.
async function drag(page, from, to) {
  await page.driver.request('POST', `${page.base}/actions`, {
    actions: [
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [
          {
            type: 'pointerMove',
            duration: 0,
            x: from.x,
            y: from.y,
            origin: 'viewport',
          },
          { type: 'pointerDown', button: 0 },
          {
            type: 'pointerMove',
            duration: 50,
            x: to.x,
            y: to.y,
            origin: 'viewport',
          },
          { type: 'pointerUp', button: 0 },
        ],
      },
    ],
  });
}
const centre = (page, selector) =>
  page.run(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
     return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`,
    selector,
  );
// A corner of the window, where only the backdrop lies while a dialog is open.
const BACKDROP = { x: 4, y: 4 };

const overlays = (page) => page.run('return document.querySelectorAll(".modal-overlay").length');
const focusInDialog = (page) =>
  page.run(
    'const card = document.querySelector(".modal-card"); return !!card && card.contains(document.activeElement)',
  );
const focused = (page, selector) =>
  page.run('return document.activeElement === document.querySelector(arguments[0])', selector);

// Whether a text matching `source` (a RegExp source) is on screen where a user
// can read it: an element showing it is the topmost thing at its own centre,
// not something a backdrop lies over.
const readable = (page, source) =>
  page.run(
    `const re = new RegExp(arguments[0]);
     const shows = (e) => re.test(e.innerText ?? '');
     return [...document.querySelectorAll('body *')]
       .filter((e) => shows(e) && ![...e.children].some(shows))
       .some((e) => {
         const r = e.getBoundingClientRect();
         if (r.width === 0 || r.height === 0) return false;
         const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
         return !!top && (top === e || e.contains(top));
       });`,
    source,
  );
const waitReadable = (page, source) => wait_for(`${source} readable`, () => readable(page, source));

describe('dialogs', () => {
  const w = window_suite('dialogs');

  // Loads two files and sets a scheme that renames both.
  async function loadAndScheme(page) {
    for (const name of ['a.mkv', 'b.mkv']) writeFileSync(path.join(w.files, name), name);
    w.driver.scriptDialogs([{ paths: [w.files] }]);
    await page.click(`.list-card:first-child ${button('Load Files')}`);
    await page.click('.load-menu-popup button:last-child');
    await wait_for('the files loaded', async () => (await page.texts('.list-card:first-child .list-row')).length === 2);
    await page.click(button('Naming Scheme'));
    await page.type('#expression', '-x');
  }

  // Opens a dialog with Enter on its (focused) opener, walks Tab and
  // Shift+Tab past both ends of the dialog, and closes it with `close`: the
  // focus must be inside the whole time, and back on the opener after.
  async function keyboardRound(page, opener, close, title) {
    await page.run('document.querySelector(arguments[0]).focus()', opener);
    await wait_for(`${title} to open`, async () => {
      if ((await overlays(page)) === 0) await press(page, ENTER);
      return (await page.run('return document.querySelector(".modal-title")?.textContent')) === title;
    });
    assert.equal(await focusInDialog(page), true, `${title}: focus moves in on opening`);
    const stops = await page.run(
      'return document.querySelector(".modal-card").querySelectorAll("button:not(:disabled), input, select, a[href]").length',
    );
    for (let i = 0; i < stops + 2; i++) {
      await press(page, TAB);
      assert.equal(await focusInDialog(page), true, `${title}: Tab ${i + 1} stays inside`);
    }
    for (let i = 0; i < stops + 2; i++) {
      await shiftTab(page);
      assert.equal(await focusInDialog(page), true, `${title}: Shift+Tab ${i + 1} stays inside`);
    }
    assert.equal(await overlays(page), 1, `${title}: nothing opened behind it`);
    await page.click(close);
    await wait_for(`${title} to close`, async () => (await overlays(page)) === 0);
    assert.equal(await focused(page, opener), true, `${title}: focus is given back`);
  }

  test('every dialog keeps the keyboard inside while open and gives it back on closing', async () => {
    const page = await w.driver.open();
    try {
      await loadAndScheme(page);
      const cancel = '.modal-actions .action-button:not(.primary)';
      const onlyButton = '.modal-actions .action-button';
      await keyboardRound(page, RENAME, cancel, 'Confirm Rename');
      await keyboardRound(page, button('History'), onlyButton, 'Rename History');
      await keyboardRound(page, button('Presets'), onlyButton, 'Naming Scheme Presets');
      await keyboardRound(page, button('Fetch Data Settings'), cancel, 'Fetch Data Settings');
      await keyboardRound(page, '.sidebar-settings-button', onlyButton, 'Settings');
      await page.click('[data-screen="subtitles"]');
      await keyboardRound(page, '.subtitles-settings-button', cancel, 'Subtitle Settings');
    } finally {
      await page.close();
    }
  });

  test('only a press and a release both on the backdrop close a dialog', async () => {
    const page = await w.driver.open();
    try {
      await loadAndScheme(page);
      await wait_for('the plan to open', async () => {
        if ((await overlays(page)) === 0) await page.click(RENAME);
        return (await page.texts('.modal-plan-row')).length === 2;
      });
      await page.click('.modal-plan-remove');
      assert.equal((await page.texts('.modal-plan-row')).length, 1);

      // A press inside the box released over the backdrop, and the reverse.
      await drag(page, await centre(page, '.modal-title'), BACKDROP);
      assert.equal(await overlays(page), 1, 'a press inside, released outside');
      await drag(page, BACKDROP, await centre(page, '.modal-title'));
      assert.equal(await overlays(page), 1, 'a press outside, released inside');
      assert.equal((await page.texts('.modal-plan-row')).length, 1, 'the exclusion stays');

      await drag(page, BACKDROP, BACKDROP);
      await wait_for('the dialog to close', async () => (await overlays(page)) === 0);
    } finally {
      await page.close();
    }
  });

  test('with a store that cannot be written, the settings dialogs show why their changes did not hold', async () => {
    // A file where the configuration folder should be: every save fails.
    writeFileSync(w.driver.configDir, 'not a folder');
    const page = await w.driver.open();
    try {
      await page.click(button('Fetch Data Settings'));
      await page.type('#tmdb-token', 'tok-123');
      await page.click('.modal-actions .action-button.primary');
      await waitReadable(page, "^Couldn't save: .+");
      assert.equal(await page.run('return document.getElementById("tmdb-token").value'), 'tok-123');

      // A source whose save failed is not what Fetch Data would use: the
      // stored one is shown again.
      await page.click(`${TV_SOURCE} button:nth-child(2)`);
      await waitReadable(page, "^Couldn't save the TV source setting: .+");
      await wait_for(
        'the stored source shown again',
        async () =>
          (await page.run('return document.querySelector(arguments[0] + " .selected")?.textContent', TV_SOURCE)) ===
          'TMDB',
      );
      assert.match(await page.text('.modal-card'), /Uses TheMovieDB for TV episode titles/);
      await page.click('.modal-actions .action-button:not(.primary)');

      await page.click('[data-screen="subtitles"]');
      await page.click('.subtitles-settings-button');
      await page.type('#opensubtitles-key', 'key-123');
      await page.click('.modal-actions .action-button.primary');
      await waitReadable(page, "^Couldn't save: .+");
      assert.equal(await overlays(page), 1);
    } finally {
      await page.close();
      rmSync(w.driver.configDir, { force: true });
    }
  });
});
