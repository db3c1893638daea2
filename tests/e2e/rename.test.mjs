// The Rename screen in the real window: loading, Match, Fetch Data, Hash
// Files, the naming schemes and their editor.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, rmSync, unlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';

import { FakeServices } from './fake_services.mjs';
import { rows, setScheme, waitRows } from './rename_plan.mjs';
import { Driver, wait_for } from './webdriver.mjs';

const FULL_TV = '{show name} - {season number}x{episode number} - {episode name}';

// The New Names rows as "text|badge", and the Original Files rows likewise.
const newNames = (page) => rows(page, 'New Names');
const originals = (page) => rows(page, 'Original Files');
const selectedName = (page) =>
  page.run('return document.querySelector(".list-row.selected .list-row-text")?.textContent ?? null');
const button = (label) => `.list-icon-button[aria-label="${label}"]`;
const FETCH = button('Fetch Data (Match already runs this automatically - use this to re-fetch)');
const HASH = button(
  'Hash Files (computes real CRC32/MD5/SHA-1 for {crc32}/{md5}/{sha1} - reads the whole file, can be slow)',
);

async function loadFolder(driver, page, dir) {
  driver.appendDialog({ paths: [dir] });
  await page.click(`.list-card:first-child ${button('Load Files')}`);
  await page.click('.load-menu-popup button:last-child');
}

describe('rename screen', () => {
  let fake;
  let driver;
  let files;
  before(async () => {
    fake = await FakeServices.start();
    driver = await Driver.start({ env: fake.env() });
  });
  after(async () => {
    await driver?.stop();
    await fake?.stop();
  });
  // Every test starts with its own settings and its own folder of files.
  beforeEach(() => {
    fake.reset();
    rmSync(driver.configDir, { recursive: true, force: true });
    files = mkdtempSync(path.join(tmpdir(), 'reelwright-rename-'));
  });
  // A fresh program counts its dialogs from the first scripted answer.
  const open = () => {
    driver.scriptDialogs([]);
    return driver.open();
  };
  const settings = (values) => {
    mkdirSync(driver.configDir, { recursive: true });
    writeFileSync(path.join(driver.configDir, 'settings.json'), JSON.stringify(values, null, 2));
  };
  const folder = (name, entries) => {
    const dir = path.join(files, name);
    for (const [file, content] of Object.entries(entries)) {
      mkdirSync(path.dirname(path.join(dir, file)), { recursive: true });
      writeFileSync(path.join(dir, file), content ?? 'x');
    }
    return dir;
  };

  test('the samples on first paint, previewed through the default schemes', async () => {
    const page = await open();
    try {
      assert.deepEqual(await originals(page), [
        'Breaking.Bad.S05E14.720p.HDTV.x264-KILLERS.mkv|mkv',
        'Breaking.Bad.S05E15.720p.HDTV.x264-KILLERS.mkv|mkv',
        'The.Office.US.S03E01.DVDRip.XviD-SAiNTS.avi|avi',
        'random_video_file.mp4|mp4',
      ]);
      await waitRows(page, 'New Names', [
        'Breaking Bad - 5x14 - Ozymandias|mkv',
        'Breaking Bad - 5x15 - Granite State|mkv',
        'The Office (US) - 3x01 - Gay Witch Hunt|avi',
        'No data|mp4',
      ]);
      assert.equal(await page.run('return document.querySelectorAll(".list-row.selected").length'), 2);
      assert.equal(
        await page.run('return document.querySelector(".list-row.selected .list-row-text").textContent'),
        'Breaking.Bad.S05E14.720p.HDTV.x264-KILLERS.mkv',
      );
      // Selecting in one card selects in both.
      await page.click('.list-card:last-child .list-row:nth-child(3)');
      assert.deepEqual(await page.texts('.list-row.selected .list-row-text'), [
        'The.Office.US.S03E01.DVDRip.XviD-SAiNTS.avi',
        'The Office (US) - 3x01 - Gay Witch Hunt',
      ]);
      assert.equal(await page.run('return document.querySelector(".format-editor")'), null);
    } finally {
      await page.close();
    }
  });

  test('loading: cancel changes nothing; picks sorted without hidden files or duplicates; drops anywhere', async () => {
    const dir = folder('show', {
      'b.mkv': 'b',
      'a.mkv': 'a',
      '.hidden.mkv': 'h',
      'sub/c.avi': 'c',
    });
    const more = folder('more', { 'z.MP4': 'z', NOEXT: 'n' });
    const page = await open();
    try {
      await waitRows(page, 'New Names', [
        'Breaking Bad - 5x14 - Ozymandias|mkv',
        'Breaking Bad - 5x15 - Granite State|mkv',
        'The Office (US) - 3x01 - Gay Witch Hunt|avi',
        'No data|mp4',
      ]);
      driver.appendDialog({ paths: [] });
      await page.click(`.list-card:first-child ${button('Load Files')}`);
      await page.click('.load-menu-popup button:first-child');
      await wait_for('the cancelled picker', () => driver.dialogLog().length === 1);
      await new Promise((r) => setTimeout(r, 300));
      assert.equal((await originals(page)).length, 4);

      await loadFolder(driver, page, dir);
      await waitRows(page, 'Original Files', ['a.mkv|mkv', 'b.mkv|mkv', 'c.avi|avi']);
      // The first load switches the untouched default scheme to {name}.
      await waitRows(page, 'New Names', ['a|mkv', 'b|mkv', 'c|avi']);
      assert.equal(await selectedName(page), 'a.mkv');

      // Picked again with one file more: only that one is added, and selected.
      writeFileSync(path.join(dir, 'd.mkv'), 'd');
      await loadFolder(driver, page, dir);
      await waitRows(page, 'Original Files', ['a.mkv|mkv', 'b.mkv|mkv', 'c.avi|avi', 'd.mkv|mkv']);
      assert.equal(await selectedName(page), 'd.mkv');

      await page.drop([more, path.join(dir, 'a.mkv')]);
      await waitRows(page, 'Original Files', [
        'a.mkv|mkv',
        'b.mkv|mkv',
        'c.avi|avi',
        'd.mkv|mkv',
        'NOEXT|',
        'z.mp4|mp4',
      ]);
      await waitRows(page, 'New Names', ['a|mkv', 'b|mkv', 'c|avi', 'd|mkv', 'NOEXT|', 'z|mp4']);
      assert.equal(await selectedName(page), 'NOEXT');

      // The list tools.
      await page.click(button('Align Up'));
      assert.deepEqual((await originals(page)).slice(3, 5), ['NOEXT|', 'd.mkv|mkv']);
      await page.click(`.list-card:first-child ${button('Exclude Selected')}`);
      assert.equal(await selectedName(page), 'd.mkv');
      await page.click(`.list-card:first-child ${button('Clear')}`);
      assert.deepEqual(await page.texts('.list-empty-hint'), [
        'Drop files or folders here, or click Load',
        'Naming-scheme preview appears here',
      ]);
      await page.click(button('Align Down'));
      await page.wait_text('.status-bar', 'Select a file first, then Align Up/Down moves it within the list.');
    } finally {
      await page.close();
    }
  });

  test('Match on TV, movie and unrecognised names; the quiet fetch stops at a missing TMDB token', async () => {
    const dir = folder('mixed', { '2019 holiday clip.mkv': 'r' });
    const page = await open();
    try {
      await page.click('.rename-actions .action-button');
      await page.wait_text(
        '.status-bar',
        'Load some files first, then Match will scan their names for season/episode or movie info.',
      );
      await loadFolder(driver, page, dir);
      await waitRows(page, 'Original Files', ['2019 holiday clip.mkv|mkv']);
      await page.click('.rename-actions .action-button');
      await page.wait_text('.status-bar', 'No season/episode or movie title recognized in the loaded filenames.');

      folder('mixed', {
        'Harbor.Lights.S01E02.720p.mkv': 'h',
        'Night.Train.2011.1080p.mkv': 'n',
      });
      await loadFolder(driver, page, dir);
      await waitRows(page, 'Original Files', [
        '2019 holiday clip.mkv|mkv',
        'Harbor.Lights.S01E02.720p.mkv|mkv',
        'Night.Train.2011.1080p.mkv|mkv',
      ]);
      await page.click('.rename-actions .action-button');
      // TMDB is the default source of both kinds and no token is stored.
      await page.wait_text('.status-bar', 'Add a free TMDB API token in Settings first, then Fetch Data will work.');
      await waitRows(page, 'New Names', [' - x|mkv', 'Harbor Lights - 1x02|mkv', 'Night Train (2011)|mkv']);
      await page.wait_text('.rename-actions .action-button', 'Match');
      assert.equal(fake.requests().length, 0);
      assert.equal(await page.run('return document.querySelector(".modal-overlay")'), null);
    } finally {
      await page.close();
    }
  });

  test('Fetch Data needs its credentials first: TMDB alone, then TMDB and OMDb', async () => {
    const dir = folder('tv', {
      'Harbor.Lights.S01E01.mkv': 'a',
      'Night.Train.2011.mkv': 'b',
    });
    const page = await open();
    try {
      await page.click(FETCH);
      await page.wait_text(
        '.status-bar',
        'Run Match first — Fetch Data needs a guessed series/episode or movie title to look up.',
      );
      await loadFolder(driver, page, dir);
      await waitRows(page, 'Original Files', ['Harbor.Lights.S01E01.mkv|mkv', 'Night.Train.2011.mkv|mkv']);
      await page.click('.rename-actions .action-button');
      await page.wait_text('.status-bar', 'Add a free TMDB API token in Settings first, then Fetch Data will work.');
      await page.close();

      settings({ tv_metadata_source: 'tmdb', movie_metadata_source: 'omdb' });
      const again = await open();
      try {
        await loadFolder(driver, again, dir);
        await waitRows(again, 'Original Files', ['Harbor.Lights.S01E01.mkv|mkv', 'Night.Train.2011.mkv|mkv']);
        await again.click('.rename-actions .action-button');
        await again.wait_text('.status-bar', /^Add a free TMDB API token and a free OMDb API key/);
        await again.wait_text('.rename-actions .action-button', 'Match');
        await again.click(FETCH);
        await again.wait_text(
          '.status-bar',
          'Add a free TMDB API token and a free OMDb API key in Settings first, then Fetch Data will work.',
        );
        assert.equal(fake.requests().length, 0);
      } finally {
        await again.close();
      }
    } finally {
      await page.close();
    }
  });

  test('Match then Fetch Data from TVmaze answering late', async () => {
    settings({ tv_metadata_source: 'tvmaze' });
    const release = fake.hold();
    const dir = folder('harbor', {
      'Harbor.Lights.S01E01.720p.mkv': 'a',
      'Harbor.Lights.S01E03.mkv': 'b',
    });
    const page = await open();
    try {
      await loadFolder(driver, page, dir);
      await waitRows(page, 'Original Files', ['Harbor.Lights.S01E01.720p.mkv|mkv', 'Harbor.Lights.S01E03.mkv|mkv']);
      await page.click('.rename-actions .action-button');
      await page.wait_text(
        '.status-bar',
        'Matched 2 of 2 files (2 TV, 0 movies, 1 with release tags; local only, no network calls).',
      );
      assert.equal(await page.text('.rename-actions .action-button'), 'Matching…');
      assert.equal(await page.run('return document.querySelector(".rename-actions .action-button").disabled'), true);
      await waitRows(page, 'New Names', ['Harbor Lights - 1x01|mkv', 'Harbor Lights - 1x03|mkv']);
      release();
      await page.wait_text('.status-bar', 'Fetched real metadata for 2 of 2 files.');
      await waitRows(page, 'New Names', [
        'Harbor Lights - 1x01 - Pilot|mkv',
        'Harbor Lights - 1x03 - The Lighthouse|mkv',
      ]);
      await page.wait_text('.rename-actions .action-button', 'Match');
      // One season listing serves both episodes.
      assert.equal(fake.requests('tvmaze episodes').length, 1);
    } finally {
      await page.close();
    }
  });

  test('Hash Files fills {crc32} and {md5}; an unreadable file counts as failed', async () => {
    const dir = folder('hash', {
      'one.mkv': 'hello',
      'two.mkv': 'hello',
      'gone.mkv': 'x',
    });
    const md5 = createHash('md5').update('hello').digest('hex');
    const page = await open();
    try {
      await page.click(HASH);
      await page.wait_text(
        '.status-bar',
        'Load some files first, then Hash Files will compute their CRC32/MD5/SHA-1 checksums.',
      );
      await loadFolder(driver, page, dir);
      await waitRows(page, 'Original Files', ['gone.mkv|mkv', 'one.mkv|mkv', 'two.mkv|mkv']);
      unlinkSync(path.join(dir, 'gone.mkv'));
      await setScheme(page, '{crc32}-{md5}');
      await page.click(HASH);
      await page.wait_text('.status-bar', 'Hashed 2 of 3 files, 1 failed.');
      // The status comes with the new bindings; the preview they start answers later.
      const hashed = new RegExp(`^3610a686-${md5}\\|mkv$`, 'i');
      const got = await wait_for('hashed previews', async () => {
        const rows = await newNames(page);
        return rows.slice(1).every((row) => hashed.test(row)) ? rows : false;
      });
      assert.equal(got[0], '-|mkv');
    } finally {
      await page.close();
    }
  });

  test('a half-typed scheme keeps the previews and shows the error; the scheme comes back after a reopen', async () => {
    const page = await open();
    try {
      await setScheme(page, '{n} [{s00e00}]');
      await waitRows(page, 'New Names', [
        'Breaking Bad [S05E14]|mkv',
        'Breaking Bad [S05E15]|mkv',
        'The Office (US) [S03E01]|avi',
        'No data|mp4',
      ]);
      assert.equal(await page.run('return document.querySelector(".format-error")'), null);
      await page.type('#expression', ' {n');
      await page.wait_text('.format-error', /missing '}'/);
      // The last complete set stays: the one before the space, or with it.
      assert.match((await newNames(page))[0], /^Breaking Bad \[S05E14\] ?\|mkv$/);
      await page.type('#expression', '}');
      await waitRows(page, 'New Names', [
        'Breaking Bad [S05E14] Breaking Bad|mkv',
        'Breaking Bad [S05E15] Breaking Bad|mkv',
        'The Office (US) [S03E01] The Office (US)|avi',
        'No data|mp4',
      ]);
      assert.equal(await page.run('return document.querySelector(".format-error")'), null);
      // The movie scheme is its own; the field follows the toggle.
      await page.click('.format-editor .action-segmented-option:last-child');
      assert.equal(await page.run('return document.getElementById("expression").value'), '{movie name} ({year})');
      assert.equal(await page.text('label[for="expression"]'), 'Movie naming scheme');
      // The scheme is saved once typing stops.
      await wait_for('the TV scheme saved', async () => {
        const [state, value] = await page.invoke('get_last_naming_scheme');
        return state === 'resolved' && value === '{n} [{s00e00}] {n}';
      });
    } finally {
      await page.close();
    }
    const again = await open();
    try {
      await again.click(button('Naming Scheme'));
      await wait_for(
        'the stored scheme in the field',
        async () => (await again.run('return document.getElementById("expression").value')) === '{n} [{s00e00}] {n}',
      );
    } finally {
      await again.close();
    }
  });

  test('a chip replaces the selection at the caret and the caret ends after it', async () => {
    const page = await open();
    try {
      await setScheme(page, 'A-B');
      // The selection and the press in one turn of the page: on a loaded
      // machine WebKit collapses a field's selection to its caret before the
      // next click or key arrives.
      await page.run(
        `const f = document.getElementById("expression");
         f.focus();
         f.setSelectionRange(1, 2);
         document.querySelector('.format-field-chip[title="Insert {show name} at the cursor"]').click();`,
      );
      await wait_for('the caret after the chip', () =>
        page.run(
          'const f = document.getElementById("expression"); return document.activeElement === f && f.value === "A{show name}B" && f.selectionStart === 12 && f.selectionEnd === 12',
        ),
      );
      await waitRows(page, 'New Names', [
        'ABreaking BadB|mkv',
        'ABreaking BadB|mkv',
        'AThe Office (US)B|avi',
        'No data|mp4',
      ]);
      // Movie chips are offered only for the movie scheme.
      assert.equal(
        await page.run(
          'return !!document.querySelector(".format-field-chip[title=\\"Insert {movie name} at the cursor\\"]")',
        ),
        false,
      );
      assert.match(await page.text('.format-hint'), /against 3 of 4 files/);
    } finally {
      await page.close();
    }
  });

  test('the default TV scheme is stored after the first opening, and from then on a load switches nothing', async () => {
    const page = await open();
    try {
      await wait_for('the stored default', async () => {
        const [state, value] = await page.invoke('get_last_naming_scheme');
        return state === 'resolved' && value === FULL_TV;
      });
    } finally {
      await page.close();
    }
    const again = await open();
    try {
      await loadFolder(driver, again, folder('stored', { 'Harbor.Lights.S01E01.mkv': 'a' }));
      await waitRows(again, 'New Names', [' - x - |mkv']);
    } finally {
      await again.close();
    }
  });
});
