// The Subtitles screen in the real window, against a fake subtitle service on
// loopback: fields from a loaded episode, Subtitle Settings opened by a
// missing key, credentials saved, result rows and a download beside the video.
import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { FakeServices } from './fake_services.mjs';
import { Driver, wait_for } from './webdriver.mjs';

const value = (page, id) => page.run('return document.getElementById(arguments[0]).value', id);
const placeholder = (page, id) => page.run('return document.getElementById(arguments[0]).placeholder', id);
const dialog_shown = (page) => page.run('return document.querySelector(".modal-card") !== null');

describe('Subtitles screen', () => {
  let fake;
  let driver;
  let page;
  let dir;
  let video;
  before(async () => {
    fake = await FakeServices.start();
    driver = await Driver.start({ env: fake.env() });
    dir = mkdtempSync(path.join(tmpdir(), 'reelwright-subtitles-'));
    video = path.join(dir, 'Harbor.Lights.S01E01.720p.mkv');
    writeFileSync(video, 'not really a video');
    driver.scriptDialogs([{ paths: [video] }]);
    page = await driver.open();
    await page.click('[data-screen="subtitles"]');
  });
  after(async () => {
    await page?.close();
    await driver?.stop();
    await fake?.stop();
    rmSync(dir, { recursive: true, force: true });
  });

  test('a loaded episode fills Title, Season and Episode and leaves Year empty', async () => {
    await page.wait_text('.subtitles-loaded-name', 'No video file loaded');
    await page.click('.subtitles-toolbar .action-button');
    await page.wait_text('.subtitles-loaded-name', 'Harbor.Lights.S01E01.720p.mkv');
    await wait_for('the guessed title', async () => (await value(page, 'subtitles-query')) === 'Harbor Lights');
    assert.deepEqual(
      await Promise.all(
        ['subtitles-season', 'subtitles-episode', 'subtitles-year', 'subtitles-language'].map((id) => value(page, id)),
      ),
      ['1', '1', '', 'en'],
    );
  });

  test('searching without a key shows the service text and opens Subtitle Settings; saving stores key and login', async () => {
    await page.click('.subtitles-search-form .action-button.primary');
    await page.wait_text('.subtitles-status', 'Add a free OpenSubtitles API key in Fetch Data Settings first.');
    await page.wait_text('.modal-title', 'Subtitle Settings');
    assert.equal(fake.requests('opensubtitles subtitles').length, 0);
    assert.equal(await placeholder(page, 'opensubtitles-key'), 'Paste your OpenSubtitles API key here');
    assert.equal(await page.run('return document.getElementById("opensubtitles-key").type'), 'password');

    await page.type('#opensubtitles-key', 'test-api-key');
    await page.type('#opensubtitles-username', 'harbor-fan');
    await page.type('#opensubtitles-password', 'secret-pass');
    await page.click('.modal-actions .action-button.primary');
    await page.wait_text('.subtitles-status', 'Subtitle settings saved.');
    assert.equal(await dialog_shown(page), false);
    assert.deepEqual(await page.invoke('get_opensubtitles_username'), ['resolved', 'harbor-fan']);
    assert.deepEqual(await page.invoke('has_opensubtitles_password'), ['resolved', true]);
    // Stored protected, never as typed.
    const settings = readFileSync(path.join(driver.configDir, 'settings.json'), 'utf8');
    assert.ok(!settings.includes('test-api-key') && !settings.includes('secret-pass'));

    // Reopened, the fields are empty and the placeholders say what is stored.
    await page.click('.subtitles-settings-button');
    assert.equal(await value(page, 'opensubtitles-key'), '');
    assert.match(
      await placeholder(page, 'opensubtitles-key'),
      /^•{10} \(already saved — enter a new key to replace it\)$/,
    );
    assert.equal(
      await placeholder(page, 'opensubtitles-username'),
      'already saved — enter a new username to replace it',
    );
    assert.deepEqual(await page.texts('.modal-inline-remove'), ['Remove API Key', 'Remove Login']);
    await page.click('.modal-actions .action-button:not(.primary)');
    assert.equal(await dialog_shown(page), false);
  });

  test('a search lists the rows with their badges, and a download is written beside the video', async () => {
    fake.data.subtitles.push({
      attributes: {
        release: 'Harbor.Lights.S01E01.HI',
        language: 'en',
        download_count: 7,
        hearing_impaired: true,
        hd: false,
        moviehash_match: true,
        uploader: null,
        files: [{ file_id: 5002 }],
      },
    });
    await page.click('.subtitles-search-form .action-button.primary');
    await wait_for('two result rows', async () => (await page.texts('.subtitles-result-row')).length === 2);
    const [search] = fake.requests('opensubtitles subtitles');
    assert.ok(Object.values(search.query).includes('Harbor Lights'), JSON.stringify(search.query));
    assert.deepEqual(await page.texts('.subtitles-result-release'), [
      'Harbor.Lights.S01E01.720p',
      'Harbor.Lights.S01E01.HI',
    ]);
    assert.deepEqual(
      await page.run(`return [...document.querySelectorAll('.subtitles-result-badges')].map((b) =>
        [...b.children].map((c) => c.textContent + (c.classList.contains('subtitles-badge-strong') ? '*' : '')))`),
      [
        ['en', 'HD'],
        ['en', 'Hash match*', 'HI'],
      ],
    );
    assert.deepEqual(await page.texts('.subtitles-result-meta'), ['by someone — 120 downloads', '7 downloads']);
    assert.deepEqual(await page.texts('.subtitles-empty-note'), []);

    await page.click('.subtitles-result-row .action-button');
    await page.wait_text(
      '.subtitles-status',
      'Saved Harbor.Lights.S01E01.720p.en.srt (99/100 OpenSubtitles downloads left today).',
    );
    assert.equal(readFileSync(path.join(dir, 'Harbor.Lights.S01E01.720p.en.srt'), 'utf8'), fake.data.files[5001]);
    assert.equal(fake.requests('opensubtitles login')[0].body.username, 'harbor-fan');
    assert.deepEqual(await page.texts('.subtitles-result-row .action-button'), ['Download', 'Download']);
  });

  test('a search with no hits says so in the status and in the list', async () => {
    fake.data.subtitles = [];
    await page.click('.subtitles-search-form .action-button.primary');
    await page.wait_text('.subtitles-status', 'No subtitles found for that search.');
    assert.deepEqual(await page.texts('.subtitles-empty-note'), ['No subtitles found.']);
  });

  test('many hits scroll, and the status line under them covers no row', async () => {
    fake.data.subtitles = Array.from({ length: 40 }, (_, i) => ({
      attributes: {
        release: `Harbor.Lights.S01E01.R${i + 1}`,
        language: 'en',
        download_count: i,
        files: [{ file_id: 5001 }],
      },
    }));
    await page.click('.subtitles-search-form .action-button.primary');
    await wait_for('forty result rows', async () => (await page.texts('.subtitles-result-row')).length === 40);
    await page.click('.subtitles-result-row .action-button');
    await page.wait_text('.subtitles-status', /^Saved /);
    assert.deepEqual(await page.covered('.subtitles-result-row', '.subtitles-status'), []);
    assert.deepEqual(await page.covered('.subtitles-result-row', '.subtitles-search-form'), []);
  });

  test('names and the service texts show isolated, and a language with a format character names no file', async () => {
    // U+202E turns the rest of its paragraph around: "Evil\u202evkm.S01E05.exe" reads as "Evilexe.50E10S.mkv".
    const evil = path.join(dir, 'Evil\u202evkm.S01E05.exe');
    writeFileSync(evil, 'not really a video');
    driver.appendDialog({ paths: [evil] });
    await page.click('.subtitles-toolbar .action-button');
    await wait_for(
      'the loaded name',
      async () =>
        (await page.run('return document.querySelector(".subtitles-loaded-name").textContent')) ===
        'Evil\u202evkm.S01E05.exe',
    );
    fake.data.subtitles = [
      {
        attributes: {
          release: 'Evil\u202evkm.S01E05',
          language: 'en\u202e',
          download_count: 120,
          uploader: { name: 'Evil\u202e' },
          files: [{ file_id: 5001 }],
        },
      },
    ];
    await page.click('.subtitles-search-form .action-button.primary');
    await wait_for('the row', async () => (await page.texts('.subtitles-result-row')).length === 1);

    assert.deepEqual(
      await page.run(`return ['.subtitles-loaded-name', '.subtitles-result-release', '.subtitles-badge', '.subtitles-result-meta bdi']
        .map((s) => { const e = document.querySelector(s); return e && getComputedStyle(e).unicodeBidi; })`),
      ['isolate', 'isolate', 'isolate', 'isolate'],
    );
    // After the uploader, "downloads" still reads from left to right.
    const in_order = await page.run(`
      const meta = document.querySelector('.subtitles-result-meta');
      const walk = document.createTreeWalker(meta, NodeFilter.SHOW_TEXT);
      let node;
      while ((node = walk.nextNode()) && !node.data.includes('downloads'));
      const at = node.data.indexOf('downloads');
      const left = (i) => { const r = document.createRange(); r.setStart(node, i); r.setEnd(node, i + 1); return r.getBoundingClientRect().left; };
      return left(at) < left(at + 8);`);
    assert.equal(in_order, true);
    assert.equal(
      await page.run('return document.querySelector(".subtitles-result-meta").textContent'),
      'by Evil\u202e — 120 downloads',
    );

    // The row's language comes from the service and would end up in the file name.
    const before_requests = fake.requests('opensubtitles download').length;
    await page.click('.subtitles-result-row .action-button');
    await page.wait_text('.subtitles-status', /^can't name a subtitle file with the language "en\\u\{202E\}"/);
    assert.equal(fake.requests('opensubtitles download').length, before_requests);
    assert.deepEqual(
      readdirSync(dir).filter((n) => n.startsWith('Evil')),
      ['Evil\u202evkm.S01E05.exe'],
    );
  });
});
