import { describe, expect, test } from 'vitest';

import {
  INITIAL_EPISODES_STATE,
  episode_list_text,
  episode_number_text,
  episodes_reducer,
  stepped_season,
  typed_season,
  type EpisodesAction,
  type EpisodesState,
} from './episodes';

const run = (actions: EpisodesAction[], from: EpisodesState = INITIAL_EPISODES_STATE) =>
  actions.reduce(episodes_reducer, from);

const EPISODES = [
  { episodeNumber: 1, title: 'Pilot', airDate: '2008-01-20' },
  { episodeNumber: 7, title: 'A No-Rough-Stuff-Type Deal', airDate: null },
];

describe('search answers', () => {
  test.each<[string, unknown, Partial<EpisodesState>]>([
    [
      'found',
      { status: 'found', seriesName: 'Breaking Bad', episodes: EPISODES },
      { seriesName: 'Breaking Bad', episodes: EPISODES, status: null, searched: true, busy: false, shownSeason: 4 },
    ],
    [
      'found with no episodes',
      { status: 'found', seriesName: 'Breaking Bad', episodes: [] },
      {
        seriesName: 'Breaking Bad',
        episodes: [],
        status: 'Breaking Bad — no episodes found for season 4.',
        searched: true,
      },
    ],
    [
      'failed',
      { status: 'failed', error: 'No series found for "zzz".' },
      { seriesName: null, episodes: [], status: 'No series found for "zzz".', searched: true, busy: false },
    ],
  ])('%s', (_, answer, expected) => {
    const shown = run([
      { type: 'search-answered', season: 2, answer: { status: 'found', seriesName: 'Old', episodes: EPISODES } },
      { type: 'search-started', season: 4 },
      { type: 'search-answered', season: 4, answer },
    ]);
    expect(shown).toMatchObject(expected);
  });

  test('a rejection empties the list and shows its text, leaving searched as it was', () => {
    const before = run([{ type: 'search-started', season: 1 }]);
    const after = episodes_reducer(before, { type: 'search-rejected', season: 1, error: 'season must be an integer' });
    expect(after).toMatchObject({
      busy: false,
      seriesName: null,
      episodes: [],
      searched: false,
      status: 'season must be an integer',
    });
  });

  test('starting a search clears the status; a blank search only sets its text', () => {
    const failed = run([{ type: 'search-answered', season: 1, answer: { status: 'failed', error: 'x' } }]);
    expect(episodes_reducer(failed, { type: 'search-started', season: 1 }).status).toBeNull();
    expect(episodes_reducer(failed, { type: 'blank-search' })).toEqual({
      ...failed,
      status: 'Enter a series name to search for.',
    });
  });
});

describe('season field', () => {
  test.each([
    ['3', 3],
    ['12', 12],
    ['', 1],
    ['0', 1],
    ['-4', 1],
    ['abc', 1],
    ['2.7', 2],
  ])('typed %j is season %i', (text, season) => {
    expect(typed_season(text)).toBe(season);
  });

  // Each text is what the field holds after one key, starting from season 5.
  test.each<[string, string[], string, number]>([
    ['a digit replacing the season', ['', '3'], '3', 3],
    ['a number typed into an emptied field', ['', '1', '12'], '12', 12],
    ['a negative number', ['', '-', '-4'], '-4', 1],
    ['zero', ['0'], '0', 1],
    ['an emptied field', [''], '', 1],
  ])('%s stays as typed', (_, typed, text, season) => {
    const from = run([{ type: 'season-set', season: 5 }]);
    const after = run(
      typed.map((t) => ({ type: 'season-typed', text: t })),
      from,
    );
    expect([after.seasonText, after.season]).toEqual([text, season]);
  });

  test('a step writes the season it gives into the field', () => {
    const after = run([
      { type: 'season-typed', text: '-4' },
      { type: 'season-set', season: stepped_season(1, 1) },
    ]);
    expect([after.seasonText, after.season]).toEqual(['2', 2]);
  });

  test.each([
    [1, -1, 1],
    [2, -1, 1],
    [1, 1, 2],
  ])('season %i stepped by %i is %i', (season, delta, next) => {
    expect(stepped_season(season, delta)).toBe(next);
  });
});

describe('episode names', () => {
  test.each([
    [7, '07'],
    [12, '12'],
    [100, '100'],
    [0, '00'],
  ])('episode %i shows as %s', (n, text) => {
    expect(episode_number_text(n)).toBe(text);
  });

  test('one line per episode, the season unpadded, no line feed after the last', () => {
    expect(episode_list_text('Show', 12, [{ episodeNumber: 3, title: 'Three', airDate: null }, ...EPISODES])).toBe(
      'Show - 12x03 - Three\nShow - 12x01 - Pilot\nShow - 12x07 - A No-Rough-Stuff-Type Deal',
    );
  });
});
