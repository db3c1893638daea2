import { describe, expect, test } from 'vitest';

import { CoalescedRuns } from './coalesced_runs';
import type { FileScan } from './local_scan';
import { list_bindings, list_lines, list_scan_text, rendered_count, render_pass } from './list';
import type { FileEntry, MediaProbeInfo } from './records';

const entry: FileEntry = { path: '/v/Show.S01E02.720p.mkv', name: 'Show.S01E02.720p', ext: 'mkv' };

const probe = (over: Partial<MediaProbeInfo>): MediaProbeInfo => ({
  fileSizeBytes: 1,
  durationSeconds: null,
  width: 1920,
  height: 1080,
  frameRate: 23.976,
  videoCodec: 'HEVC',
  audioCodec: 'AAC',
  container: 'Matroska',
  resolution: '1080p',
  duration: '0:42:00',
  fileSize: '1.2 GB',
  ...over,
});

const scan = (over: Partial<FileScan>): FileScan => ({
  release: null,
  episode: null,
  movie: null,
  probe: null,
  ...over,
});
const release = { resolution: '720p', source: null, videoCodec: null, audioCodec: null, group: 'GRP' };

describe('list bindings', () => {
  test('a TV match: its keys, the tags, then the probe only where the name lacks a tag', () => {
    expect(
      list_bindings(entry, scan({ episode: { seriesName: 'Show', season: 1, episode: 2 }, release, probe: probe({}) })),
    ).toEqual({
      name: 'Show.S01E02.720p',
      ext: 'mkv',
      n: 'Show',
      s00e00: 'S01E02',
      season: '1',
      episode: '2',
      'show name': 'Show',
      'season number': '1',
      'episode number': '02',
      vf: '720p',
      resolution: '720p',
      group: 'GRP',
      'release group': 'GRP',
      'file size': '1.2 GB',
      width: '1920',
      height: '1080',
      fps: '23.98',
      duration: '0:42:00',
      vc: 'HEVC',
      'video codec': 'HEVC',
      ac: 'AAC',
      'audio codec': 'AAC',
    });
  });

  test.each([
    [
      'an empty series name stays empty',
      scan({ episode: { seriesName: '', season: 1, episode: 2 } }),
      { n: '', 'show name': '' },
    ],
    ['an empty title stays empty', scan({ movie: { title: '', year: null } }), { n: '', 'movie name': '' }],
    [
      'a movie with its year',
      scan({ movie: { title: 'Heat', year: 1995 } }),
      { n: 'Heat', y: '1995', 'movie name': 'Heat', year: '1995' },
    ],
    ['a probed frame rate of 25', scan({ probe: probe({ frameRate: 25.0 }) }), { fps: '25', resolution: '1080p' }],
  ])('%s', (_, given, some) => {
    expect(list_bindings(entry, given)).toMatchObject(some);
  });

  test('nothing recognised keeps only the name, the extension and what the file tells', () => {
    expect(list_bindings(entry, scan({}))).toEqual({ name: 'Show.S01E02.720p', ext: 'mkv' });
  });
});

test.each([
  [1, 0, 0, 'Scanned 1 file locally (0 matched; no network calls).'],
  [3, 2, 1, 'Scanned 3 files locally (2 matched, 1 probed from file; no network calls).'],
])('scan text for %i files, %i matched, %i probed', (files, matched, probed, text) => {
  expect(list_scan_text(files, matched, probed)).toBe(text);
});

describe('a render pass', () => {
  const files = ['a', 'b', 'c'].map((name) => ({ path: `/${name}`, name, ext: '' }));

  test('a failed file gives an empty line and the first failure is kept; spaces are not rendered', async () => {
    const answers: Record<string, Promise<unknown>> = {
      a: Promise.resolve('  '),
      b: Promise.reject('expression yields empty value: {x}'),
      c: Promise.resolve('C'),
    };
    const pass = await render_pass((_, args) => answers[(args!.bindings as { name: string }).name], {
      format: '{x}',
      files,
      bindings: new Map(files.map((f) => [f.path, { name: f.name }])),
    });
    const lines = list_lines(files, pass.lines);
    expect(lines).toEqual(['  ', '', 'C']);
    expect(pass.error).toBe('expression yields empty value: {x}');
    expect(rendered_count(lines)).toBe(1);
  });

  test('a file without bindings is an empty line with no call', async () => {
    const pass = await render_pass(() => Promise.reject('called'), { format: '{n}', files, bindings: new Map() });
    expect(list_lines(files, pass.lines)).toEqual(['', '', '']);
    expect(pass.error).toBeNull();
  });
});

test('coalesced runs: one in flight, only the newest waiting one is started, and only it counts as newest', async () => {
  const started: string[] = [];
  const finish: Array<() => void> = [];
  const done: Array<[string, boolean]> = [];
  const runs = new CoalescedRuns<string, string>(
    (r) => {
      started.push(r);
      return new Promise((resolve) => finish.push(() => resolve(r)));
    },
    (out, newest) => done.push([out, newest]),
  );
  runs.request('a');
  runs.request('ab');
  runs.request('abc');
  expect(started).toEqual(['a']);
  finish.shift()!();
  await Promise.resolve();
  await Promise.resolve();
  expect(done).toEqual([['a', false]]);
  expect(started).toEqual(['a', 'abc']);
  runs.stop();
  finish.shift()!();
  await Promise.resolve();
  await Promise.resolve();
  expect(done).toHaveLength(1);
});
