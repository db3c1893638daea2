// The test build's contract with the window tests: scripted dialogs and their
// log, test drops, screenshots, service bases, short jobs; the shipped program without any
// of it; and an ending window mode that still lets a rename finish.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { FakeServices } from './fake_services.mjs';
import { Driver, wait_for } from './webdriver.mjs';

function temp_tree(files) {
  const dir = mkdtempSync(path.join(tmpdir(), 'reelwright-files-'));
  for (const [name, text] of Object.entries(files)) {
    mkdirSync(path.dirname(path.join(dir, name)), { recursive: true });
    writeFileSync(path.join(dir, name), text);
  }
  return dir;
}

describe('the test build', () => {
  let fake;
  let driver;
  let page;
  let dir;
  before(async () => {
    fake = await FakeServices.start();
    driver = await Driver.start({ env: fake.env() });
    dir = temp_tree({ 'b.mkv': 'abc', 'a.mkv': 'abcd', 'sub/c.srt': 'x' });
  });
  after(async () => {
    await page?.close();
    await driver?.stop();
    await fake?.stop();
    rmSync(dir, { recursive: true, force: true });
  });

  test('answers dialogs in order from the script, logs them, and cancels what the script does not answer', async () => {
    const saved = path.join(dir, 'chosen.sfv');
    driver.scriptDialogs([{ paths: [dir] }, { paths: [] }, '{"paths": "not a list"}', { path: saved }, { path: null }]);
    page = await driver.open();
    const picked = await page.invoke('pick_folder');
    assert.deepEqual(
      picked[1].map((e) => e.path),
      ['a.mkv', 'b.mkv', 'sub/c.srt'].map((n) => path.join(dir, n)),
    );
    assert.deepEqual(await page.invoke('pick_files'), ['resolved', []]);
    assert.deepEqual(await page.invoke('pick_files'), ['resolved', []]);
    const rows = [{ name: 'b.mkv', checksum: '352441C2' }];
    assert.deepEqual(
      await page.invoke('save_checksum_file', {
        defaultName: 'set',
        rows,
        kind: 'crc32',
      }),
      ['resolved', saved],
    );
    assert.match(readFileSync(saved, 'utf8'), /^b\.mkv 352441C2$/m);
    assert.deepEqual(
      await page.invoke('export_text_list', {
        defaultName: 'list',
        content: 'x',
      }),
      ['resolved', null],
    );
    // A line added while the program runs answers the next dialog; past the script's end: cancelled.
    driver.appendDialog({ paths: [path.join(dir, 'b.mkv')] });
    assert.deepEqual(
      (await page.invoke('pick_files'))[1].map((e) => e.name),
      ['b'],
    );
    assert.deepEqual(await page.invoke('pick_files'), ['resolved', []]);

    assert.deepEqual(driver.dialogLog(), [
      { kind: 'folder', defaultName: null },
      { kind: 'files', defaultName: null },
      { kind: 'files', defaultName: null },
      { kind: 'save', defaultName: 'set.sfv' },
      { kind: 'save', defaultName: 'list.txt' },
      { kind: 'files', defaultName: null },
      { kind: 'files', defaultName: null },
    ]);
  });

  test('a screenshot of the still page answers at once, a PNG of the window as it is sized', async () => {
    page ??= await driver.open();
    // The PNG's header: its signature, then the IHDR chunk with width and height.
    const size = (png) => {
      assert.equal(png.subarray(0, 8).toString('hex'), '89504e470d0a1a0a');
      assert.equal(png.subarray(12, 16).toString('latin1'), 'IHDR');
      return [png.readUInt32BE(16), png.readUInt32BE(20)];
    };
    for (const [w, h] of [
      [1100, 720],
      [720, 480],
    ]) {
      if (w !== 1100) await page.resize(w, h);
      // Nothing on the page changes while it is taken, and still it answers.
      assert.deepEqual(size(await page.screenshot()), [w, h]);
    }
    await page.resize(1100, 720);
  });

  test('a test drop reaches the page as a desktop drop does', async () => {
    page ??= await driver.open();
    await page.run_async(`const done = arguments[arguments.length - 1];
      window.seen = [];
      Promise.all(['drag-enter', 'drag-over', 'drop', 'drag-leave'].map((name) =>
        window.reelwrightBridge.listen(name, ({ event, payload }) => window.seen.push([event, payload?.paths ?? null]))))
        .then(() => done(true));`);
    const paths = [path.join(dir, 'a.mkv'), path.join(dir, 'sub')];
    await page.drop(paths);
    assert.deepEqual(await page.run('return window.seen'), [
      ['drag-enter', paths],
      ['drag-over', null],
      ['drop', paths],
      ['drag-leave', null],
    ]);
    assert.deepEqual(await page.invoke('test_drop', { paths: 'a.mkv' }), [
      'rejected',
      'invalid args `paths` for command `test_drop`: invalid type: string "a.mkv", expected a sequence',
    ]);
  });

  test('the catalogue calls go to the service bases the test names', async () => {
    page ??= await driver.open();
    const sources = [
      [
        'tvmaze',
        [
          ['tvmaze search/shows', 'harbor'],
          ['tvmaze episodes', '101'],
        ],
      ],
      [
        'tmdb',
        [
          ['tmdb search/tv', 'harbor'],
          ['tmdb tv season', '101'],
        ],
      ],
      [
        'omdb',
        [
          ['omdb search', 'harbor'],
          ['omdb season', 'tt0101'],
        ],
      ],
    ];
    assert.deepEqual(await page.invoke('save_tmdb_token', { token: 'fake-token' }), ['resolved', null]);
    assert.deepEqual(await page.invoke('save_omdb_api_key', { key: 'fake-key' }), ['resolved', null]);
    for (const [source, asked] of sources) {
      fake.reset();
      assert.deepEqual(await page.invoke('save_tv_metadata_source', { source }), ['resolved', null]);
      const [state, answer] = await page.invoke('browse_episodes', {
        seriesQuery: 'harbor',
        season: 1,
      });
      assert.equal(state, 'resolved');
      assert.equal(answer.status, 'found', JSON.stringify(answer));
      assert.equal(answer.seriesName, 'Harbor Lights');
      assert.deepEqual(
        answer.episodes.map((e) => e.title ?? e.name),
        ['Pilot', 'Low Tide', 'The Lighthouse'],
      );
      assert.deepEqual(
        fake.requests().map((r) => [r.route, r.query.q ?? r.query.query ?? r.query.s ?? r.params.id ?? r.query.i]),
        asked,
        source,
      );
      if (source === 'tmdb') assert.equal(fake.requests()[0].headers.authorization, 'Bearer fake-token');
    }

    fake.reset();
    assert.deepEqual(await page.invoke('save_opensubtitles_api_key', { key: 'sub-key' }), ['resolved', null]);
    const [state, rows] = await page.invoke('search_subtitles', {
      query: 'Harbor Lights',
      season: 1,
      episode: 1,
      language: 'en',
    });
    assert.equal(state, 'resolved', JSON.stringify(rows));
    assert.equal(rows.length, 1);
    const [asked] = fake.requests('opensubtitles subtitles');
    assert.equal(asked.headers['api-key'], 'sub-key');
  });
});

describe('short jobs', () => {
  let driver;
  let dir;
  after(async () => {
    await driver?.stop();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  test('a named job ends without a result; other jobs still answer in full', async () => {
    dir = temp_tree({
      'a.bin': 'abc',
      'b.bin': 'abcd',
      'sums.sfv': 'a.bin 352441C2\n',
    });
    driver = await Driver.start({
      env: {
        REELWRIGHT_TEST_SHORT_JOBS: 'compute_checksums, verify_checksum_file',
      },
    });
    const page = await driver.open();
    try {
      const paths = ['a.bin', 'b.bin'].map((n) => path.join(dir, n));
      assert.deepEqual(await page.invoke('compute_checksums', { paths, kind: 'crc32' }), ['resolved', []]);
      assert.deepEqual(
        await page.invoke('verify_checksum_file', {
          checksumFilePath: path.join(dir, 'sums.sfv'),
          kind: 'crc32',
        }),
        ['rejected', 'the verify_checksum_file job ended without a result'],
      );
      const [, entries] = await page.invoke('expand_dropped_paths', {
        paths: [dir],
      });
      assert.equal(entries.length, 3);
    } finally {
      await page.close();
    }
  });
});

test('the shipped program reads no test variable and has no test command', () => {
  // Neither the command's name nor any variable's name is linked into it:
  // the executable and its window module.
  const files = (...vars) => Buffer.concat(vars.map((v) => readFileSync(process.env[v])));
  const shipped = files('REELWRIGHT_SHIPPED', 'REELWRIGHT_SHIPPED_WINDOW');
  const testBuild = files('REELWRIGHT_APP', 'REELWRIGHT_APP_WINDOW');
  for (const text of ['test_drop', 'test_screenshot', 'REELWRIGHT_TEST_']) {
    assert.ok(testBuild.includes(text), text);
    assert.ok(!shipped.includes(text), text);
  }
});

describe('ending window mode while a rename or an undo runs', () => {
  const count = 20000;
  const name = (prefix, i) => `${prefix}${i}.bin`;
  // [signal, the job cut into, the names before it, the names it leaves, batches left]
  const cases = [
    ['SIGTERM', 'execute_rename', 'f', 'g', 1],
    ['SIGINT', 'execute_rename', 'f', 'g', 1],
    ['SIGTERM', 'undo_rename_batch', 'g', 'f', 0],
  ];
  for (const [signal, job, from, to, batches] of cases) {
    test(`${signal} during ${job}: the job finishes and the history is saved before the process ends`, async (t) => {
      const driver = await Driver.start();
      const dir = mkdtempSync(path.join(tmpdir(), 'reelwright-exit-'));
      try {
        const items = [];
        for (let i = 0; i < count; i++) {
          writeFileSync(path.join(dir, name('f', i)), '');
          items.push({
            source: path.join(dir, name('f', i)),
            newName: name('g', i),
          });
        }
        const page = await driver.open();
        const [pid] = driver.appPids();
        const plan = { items, action: 'move', conflict: 'skip' };
        let args = plan;
        if (job === 'undo_rename_batch') {
          await page.invoke('execute_rename', plan);
          const [, history] = await page.invoke('list_rename_history');
          args = { batchId: history[0].id };
        }
        // Started once this script has answered (an undo holds the window's
        // thread), and not awaited: the answer never comes.
        await page.run(
          'setTimeout(() => window.reelwrightBridge.invoke(arguments[0], arguments[1]), 100); return true',
          job,
          args,
        );
        const first = [0, count - 1].map((i) => path.join(dir, name(to, i)));
        await wait_for(`${job} to start`, () => first.some((p) => existsSync(p)));
        const midway = !first.every((p) => existsSync(p));
        process.kill(pid, signal);
        await wait_for(
          'the program to end',
          () => !existsSync(`/proc/${pid}`) || /\) Z/.test(readFileSync(`/proc/${pid}/stat`, 'utf8')),
        );

        for (const i of [0, count / 2, count - 1]) {
          assert.ok(existsSync(path.join(dir, name(to, i))), `${name(to, i)} there`);
          assert.ok(!existsSync(path.join(dir, name(from, i))), `${name(from, i)} gone`);
        }
        const history = JSON.parse(readFileSync(path.join(driver.configDir, 'history.json'), 'utf8'));
        assert.equal(history.length, batches);
        if (batches) assert.equal(history[0].entries.length, count, 'every rename recorded');
        if (!midway) t.diagnostic(`${job} ended before the signal arrived`);
      } finally {
        await driver.stop();
        rmSync(dir, { recursive: true, force: true });
      }
    });
  }
});
