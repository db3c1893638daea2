import { describe, expect, test } from 'vitest';

import {
  UNKNOWN,
  all_chips_on,
  codec_value,
  describe_record,
  extension_chips,
  filter_scan_text,
  kind_chips,
  passes,
  resolution_value,
  scan_record,
  value_chips,
  type FileScanRecord,
  type FilterChoice,
} from './filter';
import type { FileScan } from './local_scan';
import type { FileEntry, MediaProbeInfo, ReleaseInfo } from './records';

const release = (over: Partial<ReleaseInfo>): ReleaseInfo => ({
  resolution: null,
  source: null,
  videoCodec: null,
  audioCodec: null,
  group: null,
  ...over,
});

const probe = (over: Partial<MediaProbeInfo>): MediaProbeInfo => ({
  fileSizeBytes: 1,
  durationSeconds: null,
  width: null,
  height: null,
  frameRate: null,
  videoCodec: null,
  audioCodec: null,
  container: null,
  resolution: null,
  duration: null,
  fileSize: '1 B',
  ...over,
});

const scan = (over: Partial<FileScan>): FileScan => ({
  release: null,
  episode: null,
  movie: null,
  probe: null,
  ...over,
});

describe('scan records', () => {
  test('a release tag wins over the probe, which only fills in', () => {
    const r = scan_record(
      scan({
        release: release({ resolution: '720p' }),
        probe: probe({ resolution: '1080p', videoCodec: 'HEVC', container: 'Matroska' }),
      }),
    );
    expect([r.resolution, r.videoCodec, r.probed]).toEqual(['720p', 'HEVC', true]);
    const bare = scan_record(scan({ probe: probe({}) }));
    expect([bare.kind, bare.resolution, bare.videoCodec, bare.probed]).toEqual(['unmatched', null, null, false]);
  });

  test.each([
    [
      'TV, no series name',
      scan({ episode: { seriesName: '', season: 1, episode: 5 }, release: release({ resolution: '1080p' }) }),
      'S01E05 · 1080p',
    ],
    ['TV', scan({ episode: { seriesName: 'Show', season: 12, episode: 123 } }), 'Show · S12E123'],
    ['movie without a year', scan({ movie: { title: 'Heat', year: null } }), 'Heat'],
    ['movie with year 0', scan({ movie: { title: 'Heat', year: 0 } }), 'Heat'],
    ['movie', scan({ movie: { title: 'Heat', year: 1995 } }), 'Heat (1995)'],
    ['unmatched', scan({ probe: probe({ resolution: '720p' }) }), 'Unmatched · 720p'],
  ])('description: %s', (_, given, text) => {
    expect(describe_record(scan_record(given))).toBe(text);
  });
});

const entry = (name: string, ext: string): FileEntry => ({ path: `/f/${name}${ext ? '.' + ext : ''}`, name, ext });
const record = (over: Partial<FileScanRecord>): FileScanRecord => ({ ...scan_record(scan({})), ...over });

describe('chips', () => {
  test('extensions in character-code order, the empty one first', () => {
    expect(extension_chips([entry('a', 'mkv'), entry('b', 'mkv'), entry('c', ''), entry('d', 'avi')])).toEqual([
      { value: '', label: '(none)' },
      { value: 'avi', label: 'AVI' },
      { value: 'mkv', label: 'MKV' },
    ]);
  });

  test('kinds in their fixed order, only those present', () => {
    expect(kind_chips([record({ kind: 'unmatched' }), record({ kind: 'tv' })]).map((c) => c.label)).toEqual([
      'TV',
      'Unmatched',
    ]);
  });

  test.each([
    ['none known: no row', [null, null], []],
    ['Unknown before digits', ['720p', null, '1080p', '720p'], ['Unknown', '1080p', '720p']],
    ['all known', ['2160p'], ['2160p']],
  ])('resolutions: %s', (_, values, labels) => {
    const records = values.map((resolution) => record({ resolution }));
    expect(value_chips(records, resolution_value).map((c) => c.label)).toEqual(labels);
  });
});

describe('matching', () => {
  const tv2 = record({ kind: 'tv', season: 2, resolution: '720p' });
  const tv3 = record({ kind: 'tv', season: 3 });
  const movie = record({ kind: 'movie' });
  const files = [entry('Show.S02E01', 'mkv'), entry('Show.S03E01', 'mkv'), entry('Directors.Cut', 'mp4')];
  const records = [tv2, tv3, movie];
  const choice = (over: Partial<FilterChoice>): FilterChoice => ({
    ...all_chips_on(files, records),
    name: '',
    season: '',
    ...over,
  });
  const listed = (c: FilterChoice) => files.filter((f, i) => passes(f, records[i], c)).map((f) => f.name);

  test.each([
    ['all chips on', {}, ['Show.S02E01', 'Show.S03E01', 'Directors.Cut']],
    ['a season hides movies too', { season: ' 2 ' }, ['Show.S02E01']],
    ['a season without TV on counts for nothing', { season: '2', kinds: new Set(['movie']) }, ['Directors.Cut']],
    ['name ignores case and spaces', { name: '  CUT ' }, ['Directors.Cut']],
    ['an extension off', { extensions: new Set(['mp4']) }, ['Directors.Cut']],
    ['a row all off hides everything', { codecs: new Set<string>() }, []],
    ['unknown resolution off', { resolutions: new Set(['720p']) }, ['Show.S02E01']],
  ])('%s', (_, over, names) => {
    expect(listed(choice(over))).toEqual(names);
  });

  test('a file without a record is never listed', () => {
    expect(passes(files[0], undefined, choice({}))).toBe(false);
  });

  test('every value is on after a scan, a missing one as unknown', () => {
    const on = all_chips_on(files, records);
    expect([...on.resolutions].sort()).toEqual([UNKNOWN, '720p']);
    expect([...on.codecs]).toEqual([codec_value(tv2)]);
  });
});

test.each([
  [1, 0, 'Scanned 1 file locally (no network calls).'],
  [3, 2, 'Scanned 3 files locally (2 probed from file; no network calls).'],
])('scan text for %i files, %i probed', (files, probed, text) => {
  expect(filter_scan_text(files, probed)).toBe(text);
});
