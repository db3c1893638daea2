import { describe, expect, test } from 'vitest';

import {
  asks_for_settings,
  credential_save,
  download_message,
  fields_from_guesses,
  row_badges,
  row_meta,
  search_arguments,
  type SubtitleSearchRow,
} from './subtitles';

describe('fields from a loaded video', () => {
  test.each([
    [
      'episode guess fills title, season and episode, empties year',
      { seriesName: 'Show Name', season: 1, episode: 2 },
      { title: 'Other', year: 1999 },
      { title: 'Show Name', season: '1', episode: '2', year: '' },
    ],
    [
      'movie guess fills title and year',
      null,
      { title: 'Heat', year: 1995 },
      { title: 'Heat', season: '', episode: '', year: '1995' },
    ],
    [
      'movie guess without a year',
      null,
      { title: 'Heat', year: null },
      { title: 'Heat', season: '', episode: '', year: '' },
    ],
    ['neither puts the stem in the title', null, null, { title: 'home video', season: '', episode: '', year: '' }],
  ])('%s', (_, episode, movie, fields) => {
    expect(fields_from_guesses('home video', episode, movie)).toEqual(fields);
  });
});

describe('search arguments', () => {
  const fields = (title: string, season = '', episode = '', year = '') => ({ title, season, episode, year });

  test.each([
    ['only spaces', fields('   '), null],
    [
      'season 3, no episode',
      fields(' Show ', '3'),
      { query: 'Show', season: 3, episode: null, year: null, language: 'fr' },
    ],
    [
      'spaces around a number',
      fields('Show', ' 2 ', '', '2010 '),
      { query: 'Show', season: 2, episode: null, year: 2010, language: 'fr' },
    ],
    // Texts that are not decimal numbers travel as null; numbers the
    // command refuses (negative, fractional) travel as they read.
    [
      'text and hex as null',
      fields('Show', 'abc', '0x10', '1e3'),
      { query: 'Show', season: null, episode: null, year: null, language: 'fr' },
    ],
    [
      'negative and fraction kept',
      fields('Show', '-1', '2.5'),
      { query: 'Show', season: -1, episode: 2.5, year: null, language: 'fr' },
    ],
  ])('%s', (_, given, expected) => {
    expect(search_arguments(given, 'fr')).toEqual(expected);
  });
});

test.each([
  ['C:\\Videos\\Show\\episode.en.srt', 'Saved episode.en.srt (19/20 OpenSubtitles downloads left today).'],
  ['/videos/show/episode.en.srt', 'Saved episode.en.srt (19/20 OpenSubtitles downloads left today).'],
  ['episode.en.srt', 'Saved episode.en.srt (19/20 OpenSubtitles downloads left today).'],
])('download message for %s', (savedPath, message) => {
  expect(download_message({ savedPath, remainingDownloads: 19, allowedDownloads: 20 })).toBe(message);
});

test.each([
  ['Add a free OpenSubtitles API key in Fetch Data Settings first.', true],
  ['check the SETTINGS', true],
  ['network error talking to OpenSubtitles: timed out', false],
])('%j asks for the settings: %s', (error, asks) => {
  expect(asks_for_settings(error)).toBe(asks);
});

describe('result rows', () => {
  const row = (over: Partial<SubtitleSearchRow>): SubtitleSearchRow => ({
    fileId: 1,
    release: 'r',
    language: 'en',
    downloadCount: 1234567,
    hearingImpaired: false,
    hd: false,
    moviehashMatch: false,
    uploader: null,
    ...over,
  });

  test('badges: the language always, then HD, Hash match (strong) and HI', () => {
    expect(row_badges(row({ language: '' }))).toEqual([{ text: '', strong: false }]);
    expect(
      row_badges(row({ hd: true, moviehashMatch: true, hearingImpaired: true })).map((b) => [b.text, b.strong]),
    ).toEqual([
      ['en', false],
      ['HD', false],
      ['Hash match', true],
      ['HI', false],
    ]);
  });

  test.each([
    [null, '1,234,567 downloads'],
    ['', '1,234,567 downloads'],
    ['someone', 'by someone — 1,234,567 downloads'],
  ])('uploader %j gives %j', (uploader, meta) => {
    const got = row_meta(row({ uploader }), 'en-US');
    expect((got.uploader === null ? '' : `by ${got.uploader} — `) + got.downloads).toBe(meta);
  });
});

describe('what Save stores', () => {
  test.each([
    ['all blank', { key: ' ', username: '', password: '  ' }, null],
    ['a key, trimmed', { key: ' k ', username: '', password: '' }, { key: 'k', login: null }],
    // The login goes as typed; the command trims and keeps a blank one.
    [
      'only a password',
      { key: '', username: '', password: ' p ' },
      { key: null, login: { username: '', password: ' p ' } },
    ],
    ['key and login', { key: 'k', username: 'u', password: '' }, { key: 'k', login: { username: 'u', password: '' } }],
  ])('%s', (_, inputs, save) => {
    expect(credential_save(inputs)).toEqual(save);
  });
});
