// How the page looks at the window's own size, in every theme: the typeface
// it names comes with it, button labels stay on one line, the picked theme's
// check mark stands out, and a "Remove …" button keeps apart from its field.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { FakeServices } from './fake_services.mjs';
import { lowContrast, unreachable } from './page_checks.mjs';
import { Driver, wait_for } from './webdriver.mjs';

const THEMES = ['tealwyn', 'white', 'black', 'ocean', 'sunset'];

// The texts that the page's own colour table sets below 4.5:1 (3:1 large),
// by the element that gives them their colour and the themes concerned.
const FIXED_LOW_CONTRAST = [
  // --muted-text at 70% opacity, 10px.
  ['div.sidebar-version', THEMES],
  // --muted-text on --tint-05, 9.5px; on a selected row over --list-selection.
  ['span.list-row-badge', THEMES],
  // White's --dock-deep (#ffffff) on its --tealwyn-green (#1f9d74): 3.42.
  ['button.action-button.primary', ['white']],
  ['button.action-segmented-option.selected', ['white']],
  // White's --tealwyn-green on the light surfaces and tints.
  ['button.format-field-chip', ['white']],
  ['span.preset-slot-badge', ['white']],
  ['span.theme-card-check', ['white']],
  // White's --tealwyn-cyan on --card, on #52c7db29, and on --tint-02.
  ['p.modal-subtitle', ['white']],
  ['span.sfv-row-checksum', ['white']],
  ['span.episodes-row-number', ['white']],
  ['button.filter-chip.selected', ['white']],
  ['span.modal-plan-arrow', ['white']],
  // White's --muted-text over the sidebar gradient's --dock-mist, and over --surface-deep.
  ['button.sidebar-item', ['white']],
  ['div.list-format-hint', ['white']],
  // White's wordmark gradient (--tealwyn-cyan to --tealwyn-lilac) over the sidebar's.
  ['div.sidebar-wordmark', ['white']],
];
const fixedLow = (theme, owner) => FIXED_LOW_CONTRAST.some(([o, themes]) => o === owner && themes.includes(theme));
const button = (label) => `.list-icon-button[aria-label="${label}"]`;
const CLOSE = '.modal-actions .action-button:not(.primary)';
const ONLY = '.modal-actions .action-button';

// The labels of the shown buttons whose text runs over more than one line:
// a text node laid out on two lines has boxes at two heights.
const wrappedLabels = (page) =>
  page.run(`
    const wrapped = [];
    for (const b of document.querySelectorAll('button')) {
      if (b.getClientRects().length === 0) continue;
      const walker = document.createTreeWalker(b, NodeFilter.SHOW_TEXT);
      for (let t = walker.nextNode(); t; t = walker.nextNode()) {
        if (t.textContent.trim() === '') continue;
        const range = document.createRange();
        range.selectNodeContents(t);
        const tops = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
        if (tops.size > 1) wrapped.push(b.innerText.replace(/\\s+/g, ' ').trim());
      }
    }
    return wrapped;`);

// The contrast ratio (1 to 21) of the picked card's check mark against what
// lies right behind it.
const checkContrast = (page) =>
  page.run(`
    const rgb = (c) => (c.match(/[\\d.]+/g) || []).map(Number);
    const lum = ([r, g, b]) => {
      const f = (v) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
      return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
    };
    const check = document.querySelector('.theme-card.selected .theme-card-check');
    const r = check.getBoundingClientRect();
    const under = document.elementsFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    const behind = under.find((e) => { const c = rgb(getComputedStyle(e).backgroundColor); return c.length === 3 || c[3] > 0; });
    const a = lum(rgb(getComputedStyle(check).color));
    const b = lum(rgb(getComputedStyle(behind).backgroundColor));
    return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);`);

// The space between each "Remove …" button and the field above it.
const removeGaps = (page) =>
  page.run(`
    return [...document.querySelectorAll('.modal-inline-remove')].map((b) => {
      const field = b.previousElementSibling;
      return Math.round(b.getBoundingClientRect().top - field.getBoundingClientRect().bottom);
    });`);

const setTheme = async (page, theme) => {
  await page.run('document.documentElement.setAttribute("data-theme", arguments[0])', theme);
  // Colours that change over a moment are read once they have arrived.
  await page.run_async(`const done = arguments[arguments.length - 1];
    Promise.all(document.getAnimations().map((a) => a.finished)).then(() => done(true), () => done(true));`);
};

// A video with a long name and two short files in a folder of their own.
function someFiles(dir, name) {
  const folder = path.join(dir, name);
  mkdirSync(folder);
  const video = path.join(folder, 'The.Very.Long.Series.Name.Of.A.Show.S01E01.Episode.Title.1080p.WEB-DL.mkv');
  const files = ['a.mkv', 'b.mkv'].map((n) => path.join(folder, n));
  for (const f of [video, ...files]) writeFileSync(f, 'x');
  return { video, files };
}

// Stored credentials show the "Remove …" buttons, a rename gives the
// history a batch, and a long preset crowds its row.
async function prepare(page, files) {
  for (const [name, args] of [
    ['save_tmdb_token', { token: 't' }],
    ['save_omdb_api_key', { key: 'k' }],
    ['save_opensubtitles_api_key', { key: 'k' }],
    ['save_opensubtitles_login', { username: 'u', password: 'p' }],
    ['save_tv_metadata_source', { source: 'tvmaze' }],
    [
      'execute_rename',
      {
        items: [{ source: files[1], newName: 'b2.mkv' }],
        action: 'move',
        conflict: 'skip',
      },
    ],
    [
      'save_preset',
      {
        slot: '1',
        expression: '{n} - {s00e00} - {t} - {vf} - {af} - {crc32} - {source} - {group}',
      },
    ],
  ]) {
    const [state, value] = await page.invoke(name, args);
    assert.equal(state, 'resolved', `${name}: ${JSON.stringify(value)}`);
  }
}

// Every screen and dialog with something loaded, as each shows the most
// controls, calling `look(where)` on each view.
async function tour(page, driver, files, video, look) {
  const dialog = async (opener, close, where) => {
    await page.click(opener);
    await page.element('.modal-card');
    await wait_for(`${where} filled`, async () => !/Loading…/.test(await page.text('.modal-card')));
    await look(where);
    await page.click(close);
    await wait_for(
      `${where} closed`,
      async () => (await page.run('return document.querySelector(".modal-overlay")')) === null,
    );
  };

  driver.scriptDialogs([
    { paths: [files[0]] },
    { paths: [video] },
    { paths: [files[0]] },
    { paths: [files[0]] },
    { paths: [files[0]] },
  ]);
  await page.click(`.list-card:first-child ${button('Load Files')}`);
  await page.click('.load-menu-popup button:first-child');
  await wait_for('the file loaded', async () => (await page.texts('.list-card:first-child .list-row')).length === 1);
  await page.click(button('Naming Scheme'));
  await page.type('#expression', '-x');
  await look('Rename');
  await wait_for('the plan', async () => {
    if ((await page.run('return document.querySelector(".modal-overlay")')) === null)
      await page.click('.rename-actions .action-button.primary');
    return (await page.texts('.modal-plan-row')).length === 1;
  });
  await look('Confirm Rename');
  await page.click(CLOSE);
  await dialog(button('History'), ONLY, 'Rename History');
  await dialog(button('Presets'), ONLY, 'Naming Scheme Presets');
  await dialog(button('Fetch Data Settings'), CLOSE, 'Fetch Data Settings');
  await dialog('.sidebar-settings-button', ONLY, 'Settings');

  await page.click('[data-screen="episodes"]');
  await page.type('#episodes-series', 'Harbor Lights\uE007');
  await page.wait_text('.episodes-series-name', 'Harbor Lights — Season 1');
  await look('Episodes');
  await page.click('[data-screen="subtitles"]');
  await page.click('.subtitles-toolbar .action-button');
  await page.wait_text('.subtitles-loaded-name', path.basename(video));
  await page.click('.subtitles-search-form .action-button.primary');
  await wait_for('the subtitles found', async () => (await page.texts('.subtitles-result-row')).length > 0);
  await look('Subtitles');
  await dialog('.subtitles-settings-button', CLOSE, 'Subtitle Settings');
  await page.click('[data-screen="sfv"]');
  await page.click('.sfv-toolbar > .action-button');
  await page.wait_text('.sfv-loaded-count', '1 file loaded');
  await page.click('.sfv-actions .action-button.primary');
  await page.wait_text('.sfv-status', 'Computed 1 checksum.');
  await look('SFV');
  for (const screen of ['filter', 'list']) {
    await page.click(`[data-screen="${screen}"]`);
    await page.click(`.${screen}-toolbar .action-button`);
    await wait_for(
      `${screen} loaded`,
      async () => (await page.texts(`.${screen}-results-header .action-button`)).length > 0,
    );
    await look(screen);
  }
}

describe('look', () => {
  let fake;
  let driver;
  let dir;
  before(async () => {
    fake = await FakeServices.start();
    driver = await Driver.start({ env: fake.env() });
    dir = mkdtempSync(path.join(tmpdir(), 'reelwright-look-'));
  });
  after(async () => {
    await driver?.stop();
    await fake?.stop();
    rmSync(dir, { recursive: true, force: true });
  });

  test('no button label wraps at 1100 x 720, in any theme, on any screen or dialog', async () => {
    const { video, files } = someFiles(dir, 'wraps');
    const page = await driver.open();
    try {
      assert.deepEqual(await page.run('return [window.innerWidth, window.innerHeight]'), [1100, 720]);
      const faces = await page.run_async(
        `const done = arguments[arguments.length - 1];
         Promise.all(['400', '600', '700'].map((w) => document.fonts.load(w + ' 13px Poppins')))
           .then((loaded) => done(loaded.map((f) => f.length)), (e) => done(String(e)));`,
      );
      assert.ok(Array.isArray(faces) && faces.every((n) => n > 0), `Poppins comes with the page (${faces})`);
      // A page fetches only its own four files; the typeface is inside the style sheet.
      assert.deepEqual(
        await page.run(
          'return performance.getEntriesByType("resource").filter((e) => /\\.(woff2?|ttf|otf)/.test(e.name)).length',
        ),
        0,
      );

      await prepare(page, files);

      // One view of the page, looked at in every theme (a theme changes no
      // size, but each is a page a user may see).
      await tour(page, driver, files, video, async (where) => {
        for (const theme of THEMES) {
          await setTheme(page, theme);
          assert.deepEqual(await wrappedLabels(page), [], `${theme}, ${where}: labels on one line`);
        }
      });
    } finally {
      await page.close();
    }
  });

  for (const [width, height] of [
    [720, 480],
    [1100, 720],
  ]) {
    test(`at ${width} x ${height} every control is in reach and every text reads, in every theme, on every screen and dialog`, async () => {
      const { video, files } = someFiles(dir, `${width}x${height}`);
      const page = await driver.open();
      try {
        await page.resize(width, height);
        await prepare(page, files);
        await tour(page, driver, files, video, async (where) => {
          assert.deepEqual(await unreachable(page), [], `${where}: every control in reach`);
          const options = await page.run(
            'return document.querySelectorAll(".action-segmented-option.selected").length',
          );
          for (const theme of THEMES) {
            await setTheme(page, theme);
            const low = (await lowContrast(page)).filter((f) => !fixedLow(theme, f.owner));
            assert.deepEqual(low, [], `${theme}, ${where}: texts too faint`);
            // The selected option under the pointer keeps its colours.
            for (let i = 0; i < options; i++) {
              const colours = `const o = document.querySelectorAll(".action-segmented-option.selected")[arguments[0]];
                const s = getComputedStyle(o); return [o.innerText, s.color, s.backgroundColor];`;
              const resting = await page.run(colours, i);
              await page.hover('.action-segmented-option.selected', i);
              await setTheme(page, theme);
              assert.deepEqual(await page.run(colours, i), resting, `${theme}, ${where}: the hovered option`);
              const hovered = (await lowContrast(page)).filter((f) => !fixedLow(theme, f.owner));
              assert.deepEqual(hovered, [], `${theme}, ${where}: texts too faint with ${resting[0]} hovered`);
            }
            if (options > 0) await page.hover('.header h1');
          }
        });
      } finally {
        await page.close();
      }
    });
  }

  test("the picked theme's check mark stands out in every theme; Remove buttons keep apart from their fields", async () => {
    rmSync(driver.configDir, { recursive: true, force: true });
    const page = await driver.open();
    try {
      await page.click('.sidebar-settings-button');
      for (const theme of THEMES) {
        await page.click(`.theme-card[data-theme-id="${theme}"]`);
        await wait_for(`${theme} picked`, async () => (await page.theme()) === theme);
        const ratio = await checkContrast(page);
        assert.ok(ratio >= 3, `${theme}: the check mark's contrast ${ratio.toFixed(2)} is at least 3`);
      }
      await page.click(ONLY);

      await page.invoke('save_tmdb_token', { token: 't' });
      await page.invoke('save_opensubtitles_api_key', { key: 'k' });
      await page.invoke('save_opensubtitles_login', {
        username: 'u',
        password: 'p',
      });
      await page.click('[data-screen="episodes"]');
      await page.click('[data-screen="rename"]');
      await page.click(button('Fetch Data Settings'));
      await page.element('.modal-inline-remove');
      const fetchGaps = await removeGaps(page);
      await page.click(CLOSE);
      await page.click('[data-screen="subtitles"]');
      await page.click('.subtitles-settings-button');
      await page.element('.modal-inline-remove + .modal-field-label');
      const subtitleGaps = await removeGaps(page);
      assert.equal(fetchGaps.length + subtitleGaps.length, 3);
      for (const gap of [...fetchGaps, ...subtitleGaps])
        assert.ok(gap >= 6, `a Remove button ${gap}px below its field`);
    } finally {
      await page.close();
    }
  });
});
