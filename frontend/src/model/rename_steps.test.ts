import { describe, expect, test } from 'vitest';

import { item_from_entry, type RenameItem } from './bindings';
import type { FileScan } from './local_scan';
import { preview_jobs } from './preview_runs';
import type { EpisodeFetchResult, MovieFetchResult, NamingHashes } from './records';
import {
  fetch_plan,
  hash_outcome,
  match_outcome,
  merge_fetch_answers,
  missing_credentials,
  real_items,
  type FetchCredentials,
  type ItemUpdates,
} from './rename_steps';

const loaded = (name: string): RenameItem => item_from_entry({ path: `/v/${name}.mkv`, name, ext: 'mkv' });
const scan = (s: Partial<FileScan>): FileScan => ({ release: null, episode: null, movie: null, probe: null, ...s });
const applied = (items: RenameItem[], update: ItemUpdates) => items.map((i) => update.get(i.id)?.(i) ?? i);
const tvItem = (name: string, season = '1', episode = '2'): RenameItem => ({
  ...loaded(name),
  mediaKind: 'tv',
  bindings: { name, ext: 'mkv', n: 'Show', season, episode },
});
const movieItem = (name: string, y?: string): RenameItem => ({
  ...loaded(name),
  mediaKind: 'movie',
  bindings: { name, ext: 'mkv', n: 'Film', ...(y ? { y } : {}) },
});

describe('Match', () => {
  test('the samples are never scanned or hashed', () => {
    const sample = { ...loaded('s'), isSample: true };
    expect(real_items([sample, loaded('a')]).map((i) => i.id)).toEqual(['/v/a.mkv']);
  });

  test.each<[string, FileScan[], number, string]>([
    [
      'a TV and a movie guess, one with tags, one probed',
      [
        scan({
          episode: { seriesName: 'Show', season: 1, episode: 2 },
          release: { resolution: '720p', source: null, videoCodec: null, audioCodec: null, group: null },
        }),
        scan({ movie: { title: 'Film', year: 2010 } }),
      ],
      1,
      'Matched 2 of 2 files (1 TV, 1 movie, 1 with release tags; local only, no network calls).',
    ],
    [
      'nothing recognised',
      [scan({}), scan({})],
      0,
      'No season/episode or movie title recognized in the loaded filenames.',
    ],
  ])('%s', (_, files, tv, text) => {
    const items = [loaded('a'), loaded('b')];
    const outcome = match_outcome(items, { files, probeRows: [] });
    expect([outcome.tv, outcome.text]).toEqual([tv, text]);
    expect(applied(items, outcome.update).map((i) => i.mediaKind)).toEqual(
      files.map((f) => (f.episode ? 'tv' : f.movie ? 'movie' : null)),
    );
  });

  test('the probed count is of the probe rows a reader succeeded on', () => {
    const probe = { path: '/v/a.mkv', probe: { container: 'Matroska' } } as never;
    const none = { path: '/v/b.mkv', probe: { container: null } } as never;
    const outcome = match_outcome([loaded('a'), loaded('b')], {
      files: [scan({ movie: { title: 'A', year: null } }), scan({})],
      probeRows: [probe, none],
    });
    expect(outcome.text).toBe(
      'Matched 1 of 2 files (0 TV, 1 movie, 1 probed from file; local only, no network calls).',
    );
  });
});

describe('Fetch Data', () => {
  test('queries come from matched items with what a lookup needs', () => {
    const plan = fetch_plan([
      tvItem('a'),
      tvItem('b', '', '3'),
      movieItem('c', '1999'),
      loaded('d'),
      { ...tvItem('e'), isSample: true },
    ]);
    expect(plan).toEqual({
      tv: [{ id: '/v/a.mkv', seriesQuery: 'Show', season: 1, episode: 2 }],
      movies: [{ id: '/v/c.mkv', titleQuery: 'Film', year: 1999 }],
    });
  });

  const settings = (over: Partial<FetchCredentials>): FetchCredentials => ({
    tvSource: 'tmdb',
    movieSource: 'tmdb',
    tmdbTokenStored: false,
    omdbKeyStored: false,
    ...over,
  });
  test.each<[string, [number, number], Partial<FetchCredentials>, { tmdb: boolean; omdb: boolean }]>([
    ['TV through TMDB without a token', [1, 0], {}, { tmdb: true, omdb: false }],
    ['TV through TVmaze needs nothing', [1, 0], { tvSource: 'tvmaze' }, { tmdb: false, omdb: false }],
    ['movies through OMDb without a key', [0, 1], { movieSource: 'omdb' }, { tmdb: false, omdb: true }],
    ['a source with no queries is not asked for', [0, 1], { tvSource: 'omdb' }, { tmdb: true, omdb: false }],
    ['both lacking', [1, 1], { tvSource: 'omdb' }, { tmdb: true, omdb: true }],
    ['an undecided flag blocks nothing', [1, 1], { tmdbTokenStored: null }, { tmdb: false, omdb: false }],
    [
      'stored credentials',
      [1, 1],
      { tmdbTokenStored: true, omdbKeyStored: true, tvSource: 'omdb' },
      { tmdb: false, omdb: false },
    ],
  ])('%s', (_, [tv, movies], over, missing) => {
    const plan = fetch_plan([
      ...Array.from({ length: tv }, (_, i) => tvItem(`t${i}`)),
      ...Array.from({ length: movies }, (_, i) => movieItem(`m${i}`)),
    ]);
    expect(missing_credentials(plan, settings(over))).toEqual(missing);
  });

  const episode = (id: string, status: 'found' | 'notFound' | 'failed'): EpisodeFetchResult => ({
    id,
    outcome:
      status === 'found'
        ? { status, seriesName: 'Real Show', episodeTitle: 'Pilot', airDate: '2001-02-03' }
        : status === 'failed'
          ? { status, error: 'down' }
          : { status },
  });
  const movie = (id: string, status: 'found' | 'notFound'): MovieFetchResult => ({
    id,
    outcome: status === 'found' ? { status, title: 'Real Film', releaseDate: '2012-05-06' } : { status },
  });
  test.each<[string, EpisodeFetchResult[] | null, MovieFetchResult[] | null, number, number, string]>([
    [
      'every row found',
      [episode('/v/a.mkv', 'found')],
      [movie('/v/b.mkv', 'found')],
      2,
      2,
      'Fetched real metadata for 2 of 2 files.',
    ],
    [
      'not found and failed rows are counted apart',
      [episode('/v/a.mkv', 'notFound'), episode('/v/c.mkv', 'failed')],
      [movie('/v/b.mkv', 'found')],
      3,
      1,
      'Fetched real metadata for 1 of 3 files, 1 not found, 1 failed.',
    ],
    [
      'a short answer counts what it has',
      [episode('/v/a.mkv', 'found')],
      null,
      3,
      1,
      'Fetched real metadata for 1 of 3 files.',
    ],
  ])('%s', (_, tvRows, movieRows, sent, found, text) => {
    const outcome = merge_fetch_answers(tvRows, movieRows, sent);
    expect([outcome.found, outcome.text]).toEqual([found, text]);
  });

  test('found rows merge their keys; a fetched year never replaces a guessed one; other rows change nothing', () => {
    const items = [tvItem('a'), movieItem('b', '1999'), movieItem('c'), tvItem('d')];
    const outcome = merge_fetch_answers(
      [episode('/v/a.mkv', 'found'), episode('/v/d.mkv', 'notFound')],
      [movie('/v/b.mkv', 'found'), movie('/v/c.mkv', 'found')],
      4,
    );
    const [a, b, c, d] = applied(items, outcome.update);
    expect(a.bindings).toEqual({
      ...items[0].bindings,
      n: 'Real Show',
      'show name': 'Real Show',
      t: 'Pilot',
      'episode name': 'Pilot',
      airdate: '2001-02-03',
    });
    expect(b.bindings).toMatchObject({ n: 'Real Film', y: '1999', airdate: '2012-05-06' });
    expect(b.bindings).not.toHaveProperty('year');
    expect(c.bindings).toMatchObject({ n: 'Real Film', y: '2012', year: '2012' });
    expect(d).toBe(items[3]);
  });
});

describe('Hash Files', () => {
  const row = (path: string, error: string | null = null): NamingHashes =>
    error ? { path, crc32: null, md5: null, sha1: null, error } : { path, crc32: 'AB12', md5: 'm', sha1: 's', error };
  test.each<[string, NamingHashes[], number, string[], string]>([
    ['every file hashed', [row('/v/a.mkv'), row('/v/b.mkv')], 2, ['/v/a.mkv', '/v/b.mkv'], 'Hashed 2 of 2 files.'],
    [
      'a row with an error',
      [row('/v/a.mkv'), row('/v/b.mkv', 'gone')],
      2,
      ['/v/a.mkv'],
      'Hashed 1 of 2 files, 1 failed.',
    ],
    [
      'files a short answer has no row for failed too',
      [row('/v/a.mkv')],
      3,
      ['/v/a.mkv'],
      'Hashed 1 of 3 files, 2 failed.',
    ],
    ['an empty answer', [], 2, [], 'Hashed 0 of 2 files, 2 failed.'],
  ])('%s', (_, rows, sent, keyed, text) => {
    const outcome = hash_outcome(rows, sent);
    expect([[...outcome.keys.keys()], outcome.text]).toEqual([keyed, text]);
  });
});

describe('the preview', () => {
  test('each item with bindings renders through the scheme of its kind', () => {
    const bare = { ...loaded('x'), bindings: null };
    const jobs = preview_jobs([tvItem('a'), movieItem('b'), bare, loaded('c')], '{n} tv', '{n} movie');
    const made = Array.from({ length: jobs.count }, (_, i) => i).filter((i) => jobs.item(i).bindings !== null);
    expect(made.map((i) => [jobs.item(i).id, jobs.expression(i)])).toEqual([
      ['/v/a.mkv', '{n} tv'],
      ['/v/b.mkv', '{n} movie'],
      ['/v/c.mkv', '{n} tv'],
    ]);
  });
});
