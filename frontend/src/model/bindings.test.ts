import { describe, expect, test } from 'vitest';

import {
  apply_match,
  episode_found_keys,
  format_fps,
  format_s00e00,
  hash_keys,
  item_from_entry,
  movie_found_keys,
  movie_query,
  probe_keys,
  tv_query,
  type RenameItem,
} from './bindings';
import type { FileScan } from './local_scan';
import type { MediaProbeInfo, ReleaseInfo } from './records';

const noTags: ReleaseInfo = { resolution: null, source: null, videoCodec: null, audioCodec: null, group: null };
const bareProbe: MediaProbeInfo = {
  fileSizeBytes: 10,
  durationSeconds: null,
  width: null,
  height: null,
  frameRate: null,
  videoCodec: null,
  audioCodec: null,
  container: null,
  resolution: null,
  duration: null,
  fileSize: '10 B',
};
const scan = (s: Partial<FileScan>): FileScan => ({ release: null, episode: null, movie: null, probe: null, ...s });
const loaded = (name: string, ext = 'mkv'): RenameItem => item_from_entry({ path: `/v/${name}.${ext}`, name, ext });

describe('loading', () => {
  test.each([
    [{ path: '/v/A.mkv', name: 'A', ext: 'mkv' }, 'A.mkv'],
    [{ path: '/v/README', name: 'README', ext: '' }, 'README'],
  ])('%o is listed as %s with name and ext bindings', (entry, originalName) => {
    expect(item_from_entry(entry)).toEqual({
      id: entry.path,
      originalName,
      ext: entry.ext,
      bindings: { name: entry.name, ext: entry.ext },
      isSample: false,
      mediaKind: null,
    });
  });
});

describe('number forms', () => {
  test.each([
    [1, 2, 'S01E02'],
    [1, 123, 'S01E123'],
    [10, 0, 'S10E00'],
  ])('season %i episode %i is %s', (s, e, text) => expect(format_s00e00(s, e)).toBe(text));

  test.each([
    [23.976, '23.98'],
    [29.97, '29.97'],
    [25, '25'],
    [30, '30'],
    [24.5, '24.5'],
    [1.005, '1.01'],
    [59.94006, '59.94'],
    [0.125, '0.13'],
  ])('fps %d is %s', (rate, text) => expect(format_fps(rate)).toBe(text));
});

describe('Match', () => {
  test('a TV match: guessed keys, padding, and the file-name tag over the probe', () => {
    const item = apply_match(
      loaded('Show.Name.S01E02.720p'),
      scan({
        episode: { seriesName: 'Show Name', season: 1, episode: 2 },
        release: { ...noTags, resolution: '720p' },
        probe: { ...bareProbe, resolution: '1080p', width: 1920, height: 0, frameRate: 23.976, duration: '42:00' },
      }),
    );
    expect(item.mediaKind).toBe('tv');
    expect(item.bindings).toEqual({
      name: 'Show.Name.S01E02.720p',
      ext: 'mkv',
      n: 'Show Name',
      s00e00: 'S01E02',
      season: '1',
      episode: '2',
      'show name': 'Show Name',
      'season number': '1',
      'episode number': '02',
      'file size': '10 B',
      width: '1920',
      fps: '23.98',
      duration: '42:00',
      vf: '720p',
      resolution: '720p',
    });
  });

  test.each([
    ['the name binding', { name: 'stem', ext: 'mkv' }, 'stem'],
    ['the listed name when the name binding is empty', { name: '', ext: 'mkv' }, 'x.mkv'],
  ])('an empty series or title falls back to %s', (_, bindings, expected) => {
    const item: RenameItem = { ...loaded('x'), originalName: 'x.mkv', bindings };
    const tv = apply_match(item, scan({ episode: { seriesName: '', season: 3, episode: 4 } }));
    expect([tv.bindings!.n, tv.bindings!['show name']]).toEqual([expected, expected]);
    const movie = apply_match(item, scan({ movie: { title: '', year: null } }));
    expect([movie.bindings!.n, movie.bindings!['movie name'], movie.bindings!.y]).toEqual([
      expected,
      expected,
      undefined,
    ]);
  });

  test('a movie match with a year; the probe fills only the tags the name lacks', () => {
    const item = apply_match(
      loaded('Inception.2010.x264'),
      scan({
        movie: { title: 'Inception', year: 2010 },
        release: { ...noTags, videoCodec: 'x264', group: 'GRP' },
        probe: { ...bareProbe, resolution: '1080p', videoCodec: 'HEVC', audioCodec: 'AAC', container: 'Matroska' },
      }),
    );
    expect(item.mediaKind).toBe('movie');
    expect(item.bindings).toMatchObject({
      n: 'Inception',
      y: '2010',
      'movie name': 'Inception',
      year: '2010',
      vf: '1080p',
      resolution: '1080p',
      vc: 'x264',
      'video codec': 'x264',
      ac: 'AAC',
      'audio codec': 'AAC',
      group: 'GRP',
      'release group': 'GRP',
      'file size': '10 B',
    });
  });

  test('an unmatched item keeps its kind and earlier keys, gaining only probe and tag keys', () => {
    const before: RenameItem = {
      ...loaded('clip'),
      mediaKind: 'tv',
      bindings: { name: 'clip', ext: 'mkv', t: 'Old', n: 'S' },
    };
    const after = apply_match(before, scan({ release: { ...noTags, source: 'WEB' }, probe: bareProbe }));
    expect(after.mediaKind).toBe('tv');
    expect(after.bindings).toEqual({ name: 'clip', ext: 'mkv', t: 'Old', n: 'S', 'file size': '10 B', source: 'WEB' });
    const untouched = apply_match(before, scan({ release: noTags }));
    expect(untouched).toBe(before);
  });

  test('a second Match resets the guessed show name and keeps fetched keys', () => {
    const fetched: RenameItem = {
      ...loaded('Show.S01E02'),
      mediaKind: 'tv',
      bindings: {
        name: 'Show.S01E02',
        ext: 'mkv',
        n: 'Real Show',
        'show name': 'Real Show',
        t: 'Pilot',
        'episode name': 'Pilot',
        airdate: '2001-01-01',
      },
    };
    const again = apply_match(fetched, scan({ episode: { seriesName: 'Show', season: 1, episode: 2 } }));
    expect(again.bindings).toMatchObject({
      n: 'Show',
      'show name': 'Show',
      t: 'Pilot',
      'episode name': 'Pilot',
      airdate: '2001-01-01',
    });
  });

  test('probe keys: zero or null numbers and an empty duration give no key; file size always', () => {
    expect(probe_keys({ ...bareProbe, width: 0, frameRate: 0, duration: '' }, null)).toEqual({ 'file size': '10 B' });
    expect(probe_keys(null, null)).toEqual({});
  });
});

describe('Fetch Data', () => {
  const tv: RenameItem = {
    ...loaded('a'),
    mediaKind: 'tv',
    bindings: { n: 'Show', season: '1', episode: '12' },
  };
  const movie: RenameItem = { ...loaded('b'), mediaKind: 'movie', bindings: { n: 'Film', y: '1999' } };

  test.each<[string, RenameItem, unknown, unknown]>([
    ['a TV item', tv, { id: tv.id, seriesQuery: 'Show', season: 1, episode: 12 }, null],
    ['a TV item without an episode', { ...tv, bindings: { n: 'Show', season: '1', episode: '' } }, null, null],
    ['a movie item with a year', movie, null, { id: movie.id, titleQuery: 'Film', year: 1999 }],
    [
      'a movie item without a year',
      { ...movie, bindings: { n: 'Film', y: '' } },
      null,
      { id: movie.id, titleQuery: 'Film', year: null },
    ],
    ['a movie item without a title', { ...movie, bindings: { n: '' } }, null, null],
    ['an unmatched item', { ...tv, mediaKind: null }, null, null],
    ['a sample', { ...tv, isSample: true }, null, null],
  ])('%s', (_, item, tvQuery, movieQuery) => {
    expect(tv_query(item)).toEqual(tvQuery);
    expect(movie_query(item)).toEqual(movieQuery);
  });

  test('found episode keys; the air date only when present', () => {
    expect(episode_found_keys({ status: 'found', seriesName: 'S', episodeTitle: 'T', airDate: null })).toEqual({
      n: 'S',
      'show name': 'S',
      t: 'T',
      'episode name': 'T',
    });
    expect(
      episode_found_keys({ status: 'found', seriesName: 'S', episodeTitle: 'T', airDate: '2008-01-20' })?.airdate,
    ).toBe('2008-01-20');
    expect(episode_found_keys({ status: 'notFound' })).toBeNull();
    expect(episode_found_keys({ status: 'failed', error: 'x' })).toBeNull();
  });

  test.each([
    ['no guessed year takes the release year', {}, '2010-07-16', { y: '2010', year: '2010', airdate: '2010-07-16' }],
    ['a guessed year stays', { y: '2011' }, '2010-07-16', { airdate: '2010-07-16' }],
    ['an empty guessed year is replaced', { y: '' }, '2010-07-16', { y: '2010', year: '2010', airdate: '2010-07-16' }],
    ['no release date gives no year or airdate', {}, null, {}],
  ])('found movie: %s', (_, existing, releaseDate, extra) => {
    expect(movie_found_keys({ status: 'found', title: 'Inception', releaseDate }, existing)).toEqual({
      n: 'Inception',
      'movie name': 'Inception',
      ...extra,
    });
  });
});

describe('Hash Files and new names', () => {
  test.each([
    [
      { path: 'p', crc32: 'AB', md5: 'cd', sha1: 'ef', error: null },
      { crc32: 'AB', md5: 'cd', sha1: 'ef' },
    ],
    [{ path: 'p', crc32: null, md5: null, sha1: null, error: 'gone' }, null],
    [{ path: 'p', crc32: 'AB', md5: '', sha1: 'ef', error: null }, null],
  ])('hash row %o', (row, keys) => expect(hash_keys(row)).toEqual(keys));
});
