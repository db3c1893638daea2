// The Episodes screen in the real window, against fake catalogues on loopback.
import assert from 'node:assert/strict';
import { after, afterEach, before, describe, test } from 'node:test';

import { FakeServices } from './fake_services.mjs';
import { Driver, readClipboard, wait_for } from './webdriver.mjs';
import { assert_windowed } from './windowed_rows.mjs';

const ENTER = '\uE007';
const BACKSPACE = '\uE003';

const BROWSE = '.episodes-search-form .action-button.primary';
const MINUS = '.episodes-season-stepper .action-button:first-child';
const PLUS = '.episodes-season-stepper .action-button:last-child';
const COPY = '.episodes-results-header .action-button';

describe('episodes screen', () => {
  let fake;
  let driver;
  let page;
  before(async () => {
    fake = await FakeServices.start();
    driver = await Driver.start({ env: fake.env() });
  });
  afterEach(async () => {
    await page?.close();
    page = undefined;
    fake.reset();
  });
  after(async () => {
    await driver?.stop();
    await fake?.stop();
  });

  async function open(settings = {}) {
    page = await driver.open();
    for (const [name, args] of Object.entries(settings)) {
      const [state, value] = await page.invoke(name, args);
      assert.equal(state, 'resolved', `${name}: ${value}`);
    }
    await page.click('[data-screen="episodes"]');
    return page;
  }

  const rows = async () => ({
    numbers: await page.texts('.episodes-row-number'),
    titles: await page.texts('.episodes-row-title'),
    dates: await page.texts('.episodes-row-date'),
  });
  // Types over the season field's whole text, as a user who selected it would.
  async function type_season(text) {
    await page.run('const e = document.querySelector("#episodes-season"); e.focus(); e.select();');
    await page.type('#episodes-season', text);
  }
  const disabled = (selector) => page.run('return document.querySelector(arguments[0]).disabled', selector);

  test('a blank name and a missing token are told in the status line, with nothing asked online', async () => {
    await open({ save_tv_metadata_source: { source: 'tmdb' } });
    assert.equal(await page.text('.episodes-empty-note'), 'Search a series and season to browse its episode list.');
    await page.type('#episodes-series', '   ');
    await page.click(BROWSE);
    await page.wait_text('.episodes-status', 'Enter a series name to search for.');
    await page.type('#episodes-series', 'Harbor Lights' + ENTER);
    await page.wait_text('.episodes-status', 'No TMDB API token configured — open Settings to add one.');
    assert.deepEqual(await page.texts('.episodes-row, .episodes-empty-note'), []);
    assert.deepEqual(fake.requests(), []);
  });

  test('TVmaze: a season, the stepper searching at once, and a season without episodes', async () => {
    await open({ save_tv_metadata_source: { source: 'tvmaze' } });
    assert.equal(await disabled(MINUS), true);
    await page.click(MINUS); // a disabled button takes the click and does nothing
    assert.equal(await page.run('return document.querySelector("#episodes-season").value'), '1');
    await page.click(PLUS); // before any answer only the number changes
    assert.equal(await page.run('return document.querySelector("#episodes-season").value'), '2');
    await page.click(MINUS);
    assert.deepEqual(fake.requests(), []);

    await page.type('#episodes-series', '  harbor lights  ' + ENTER);
    await page.wait_text('.episodes-series-name', 'Harbor Lights — Season 1');
    assert.deepEqual(
      fake.requests('tvmaze search/shows').map((r) => r.query.q),
      ['harbor lights'],
    );
    assert.deepEqual(await rows(), {
      numbers: ['01', '02', '03'],
      titles: ['Pilot', 'Low Tide', 'The Lighthouse'],
      dates: ['2019-03-04', '2019-03-11', '2019-03-18'],
    });

    await page.click(PLUS);
    await page.wait_text('.episodes-series-name', 'Harbor Lights — Season 2');
    assert.deepEqual((await rows()).titles, ['Return']);

    await page.click(PLUS);
    await page.wait_text('.episodes-status', 'Harbor Lights — no episodes found for season 3.');
    assert.deepEqual(await page.texts('.episodes-row, .episodes-results-header, .episodes-empty-note'), []);
  });

  test('while a search runs, Browse, Enter and the stepper start no other', async () => {
    await open({ save_tv_metadata_source: { source: 'tvmaze' } });
    await page.type('#episodes-series', 'Harbor Lights' + ENTER);
    await page.wait_text('.episodes-series-name', 'Harbor Lights — Season 1');
    const release = fake.hold('tvmaze episodes');
    await page.click(PLUS);
    await page.wait_text(BROWSE, 'Searching…');
    assert.deepEqual([await disabled(BROWSE), await disabled(PLUS), await disabled(MINUS)], [true, true, true]);
    await page.type('#episodes-series', ENTER);
    release();
    await page.wait_text('.episodes-series-name', 'Harbor Lights — Season 2');
    assert.equal(await page.text(BROWSE), 'Browse');
    assert.equal(fake.requests('tvmaze search/shows').length, 2);
  });

  test('Copy list puts the searched season on the X clipboard; a refused write is told', async () => {
    await open({ save_tv_metadata_source: { source: 'tvmaze' } });
    await page.type('#episodes-series', 'Harbor Lights' + ENTER);
    await page.wait_text('.episodes-series-name', 'Harbor Lights — Season 1');
    // Retyped but not searched: the list stays season 1's, and so do its names.
    await type_season('4');
    assert.equal(await page.run('return document.querySelector("#episodes-season").value'), '4');
    await page.click(COPY);
    await page.wait_text('.episodes-status', 'Copied 3 episode names to the clipboard.');
    assert.equal(
      readClipboard(),
      'Harbor Lights - 1x01 - Pilot\nHarbor Lights - 1x02 - Low Tide\nHarbor Lights - 1x03 - The Lighthouse',
    );
    assert.equal(await page.text('.episodes-series-name'), 'Harbor Lights — Season 1');

    await page.run(
      `navigator.clipboard.writeText = () => Promise.reject(new DOMException('denied', 'NotAllowedError'));`,
    );
    await page.click(COPY);
    await page.wait_text('.episodes-status', "Couldn't copy to the clipboard.");
    assert.equal((await rows()).titles.length, 3);
  });

  test('the season field keeps what is typed; Browse searches the typed season, or 1', async () => {
    await open({ save_tv_metadata_source: { source: 'tvmaze' } });
    const field = () => page.run('return document.querySelector("#episodes-season").value');
    await page.type('#episodes-series', 'Harbor Lights');
    await type_season('5');
    // Backspace, then a digit: the field reads as typed at every step.
    await page.type('#episodes-season', BACKSPACE);
    assert.equal(await field(), '');
    await page.type('#episodes-season', '2');
    assert.equal(await field(), '2');
    await page.click(BROWSE);
    await page.wait_text('.episodes-series-name', 'Harbor Lights — Season 2');

    await type_season('-4');
    assert.equal(await field(), '-4');
    assert.equal(await disabled(MINUS), true);
    await page.click(BROWSE);
    await page.wait_text('.episodes-series-name', 'Harbor Lights — Season 1');
    assert.equal(await field(), '-4');
  });

  test('a long season scrolls, and the status line under it covers no row', async () => {
    fake.data.shows[0].episodes.push(
      ...Array.from({ length: 600 }, (_, i) => ({
        season: 5,
        number: i + 1,
        name: `Part ${i + 1}`,
        airdate: null,
      })),
    );
    await open({ save_tv_metadata_source: { source: 'tvmaze' } });
    await page.type('#episodes-series', 'Harbor Lights');
    await type_season('5');
    await page.click(BROWSE);
    await page.wait_text('.episodes-series-name', 'Harbor Lights — Season 5');
    await page.click(COPY);
    await page.wait_text('.episodes-status', 'Copied 600 episode names to the clipboard.');
    assert.deepEqual(await page.covered('.episodes-row', '.episodes-status'), []);
    assert.deepEqual(await page.covered('.episodes-row', '.episodes-search-form'), []);
    const list = {
      scroller: '.episodes-results',
      column: '.episodes-rows',
      row: '.episodes-row',
      pitch: 44,
    };
    await assert_windowed(page, {
      ...list,
      count: 600,
      index: (text) => Number(/Part (\d+)/.exec(text)[1]) - 1,
    });
  });

  test('TMDB: the stored token is sent, and a season the catalogue lacks is its failure text', async () => {
    await open({
      save_tv_metadata_source: { source: 'tmdb' },
      save_tmdb_token: { token: 'e2e-token' },
    });
    await page.type('#episodes-series', 'Harbor Lights');
    await type_season('2');
    await page.click(BROWSE);
    await page.wait_text('.episodes-series-name', 'Harbor Lights — Season 2');
    assert.deepEqual((await rows()).titles, ['Return']);
    assert.equal(fake.requests('tmdb tv season')[0].headers.authorization, 'Bearer e2e-token');

    await page.click(PLUS);
    await wait_for('a failure text', async () => (await page.texts('.episodes-status'))[0]);
    assert.deepEqual(await page.texts('.episodes-row, .episodes-results-header, .episodes-empty-note'), []);
  });
});
