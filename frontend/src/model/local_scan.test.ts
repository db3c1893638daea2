import { describe, expect, test } from 'vitest';

import { local_scan, probed_count } from './local_scan';
import type { MediaProbeInfo } from './records';

const probe = (container: string | null): MediaProbeInfo => ({
  fileSizeBytes: 1,
  durationSeconds: null,
  width: null,
  height: null,
  frameRate: null,
  videoCodec: null,
  audioCodec: null,
  container,
  resolution: null,
  duration: null,
  fileSize: '1 B',
});

// A scripted program: answers by command and file name, logging each call in
// the order it was made, and releasing answers only when told to.
function program(answers: Record<string, Record<string, unknown>>, probeAnswer: unknown) {
  const calls: string[] = [];
  const pending: Array<() => void> = [];
  const invoke = (name: string, args: Record<string, unknown> = {}) => {
    calls.push(name === 'probe_media_files' ? name : `${name} ${args.filename}`);
    return new Promise<unknown>((resolve, reject) => {
      pending.push(() => {
        if (name === 'probe_media_files') {
          if (probeAnswer instanceof Error) reject(probeAnswer.message);
          else resolve(probeAnswer);
          return;
        }
        const a = answers[name]?.[args.filename as string];
        if (a instanceof Error) reject(a.message);
        else resolve(a ?? null);
      });
    });
  };
  const flush = async () => {
    while (pending.length) {
      pending.splice(0).forEach((f) => f());
      await new Promise((r) => setTimeout(r, 0));
    }
  };
  return { invoke, calls, flush };
}

const files = [
  { path: '/v/a.S01E02.mkv', filename: 'a.S01E02.mkv' },
  { path: '/v/Film.2010.mkv', filename: 'Film.2010.mkv' },
  { path: '/v/clip.mkv', filename: 'clip.mkv' },
];

describe('local_scan', () => {
  test('probe first, then tags and episode for all, movie only after no episode; rows by path', async () => {
    const p = program(
      {
        guess_episode: { 'a.S01E02.mkv': { seriesName: 'a', season: 1, episode: 2 } },
        guess_movie: { 'Film.2010.mkv': { title: 'Film', year: 2010 }, 'clip.mkv': new Error('boom') },
        guess_release_info: { 'a.S01E02.mkv': new Error('boom') },
      },
      [
        { path: '/v/clip.mkv', probe: probe(null) },
        { path: '/v/a.S01E02.mkv', probe: probe('Matroska') },
        { path: '/v/a.S01E02.mkv', probe: probe('MP4') },
      ],
    );
    let done = false;
    const result = local_scan(p.invoke, files).then((r) => ((done = true), r));
    expect(p.calls).toEqual([
      'probe_media_files',
      'guess_release_info a.S01E02.mkv',
      'guess_episode a.S01E02.mkv',
      'guess_release_info Film.2010.mkv',
      'guess_episode Film.2010.mkv',
      'guess_release_info clip.mkv',
      'guess_episode clip.mkv',
    ]);
    await p.flush();
    const r = await result;
    expect(done).toBe(true);
    expect(p.calls.slice(7).sort()).toEqual(['guess_movie Film.2010.mkv', 'guess_movie clip.mkv']);
    expect(
      r.files.map((f) => [
        f.episode?.seriesName ?? null,
        f.movie?.title ?? null,
        f.release,
        f.probe?.container ?? null,
      ]),
    ).toEqual([
      ['a', null, null, 'Matroska'],
      [null, 'Film', null, null],
      [null, null, null, null],
    ]);
    expect(r.files[1].probe).toBeNull();
    expect(probed_count(r.probeRows)).toBe(2);
  });

  test('a failed probe call is an empty answer and the scan still completes', async () => {
    const p = program({}, new Error('no job'));
    const result = local_scan(p.invoke, files.slice(0, 1));
    await p.flush();
    const r = await result;
    expect(r.probeRows).toEqual([]);
    expect(r.files).toEqual([{ release: null, episode: null, movie: null, probe: null }]);
  });

  test('nothing is resolved before the probe answers', async () => {
    let answerProbe: (rows: unknown) => void = () => {};
    const invoke = (name: string) =>
      name === 'probe_media_files' ? new Promise<unknown>((r) => (answerProbe = r)) : Promise.resolve(null);
    let done = false;
    const result = local_scan(invoke, files).then((r) => ((done = true), r));
    await new Promise((r) => setTimeout(r, 0));
    expect(done).toBe(false);
    answerProbe([{ path: '/v/clip.mkv', probe: probe('MP4') }]);
    expect((await result).files[2].probe?.container).toBe('MP4');
  });
});
