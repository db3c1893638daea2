// Status texts, the TV scheme's switches and the coalesced preview runs.
import { describe, expect, test } from 'vitest';

import { DEFAULT_TV_SCHEME, switched_tv_scheme, type SwitchMoment } from './naming_schemes';
import { listed_jobs, PreviewRuns, type RunOptions, type RunOutcome } from './preview_runs';
import { fetch_status, hash_status, match_status, missing_credential_status } from './rename_texts';

describe('status texts', () => {
  test.each([
    [
      { total: 3, tv: 2, movies: 1, tagged: 2, probed: 3 },
      'Matched 3 of 3 files (2 TV, 1 movie, 2 with release tags, 3 probed from file; local only, no network calls).',
    ],
    [
      { total: 1, tv: 1, movies: 0, tagged: 0, probed: 0 },
      'Matched 1 of 1 file (1 TV, 0 movies; local only, no network calls).',
    ],
    [
      { total: 4, tv: 0, movies: 2, tagged: 0, probed: 1 },
      'Matched 2 of 4 files (0 TV, 2 movies, 1 probed from file; local only, no network calls).',
    ],
    [
      { total: 2, tv: 0, movies: 0, tagged: 2, probed: 2 },
      'No season/episode or movie title recognized in the loaded filenames.',
    ],
  ])('match %o', (counts, text) => expect(match_status(counts)).toBe(text));

  test.each([
    [[2, 2, 0, 0], 'Fetched real metadata for 2 of 2 files.'],
    [[0, 1, 1, 0], 'Fetched real metadata for 0 of 1 file, 1 not found.'],
    [[1, 4, 2, 1], 'Fetched real metadata for 1 of 4 files, 2 not found, 1 failed.'],
  ] as const)('fetch %o', ([found, count, nf, failed], text) =>
    expect(fetch_status(found, count, nf, failed)).toBe(text),
  );

  test.each([
    [[2, 2, 0], 'Hashed 2 of 2 files.'],
    [[0, 2, 2], 'Hashed 0 of 2 files, 2 failed.'],
    [[0, 1, 1], 'Hashed 0 of 1 file, 1 failed.'],
  ] as const)('hash %o', ([ok, count, failed], text) => expect(hash_status(ok, count, failed)).toBe(text));

  test.each([
    [true, false, 'Add a free TMDB API token in Settings first, then Fetch Data will work.'],
    [false, true, 'Add a free OMDb API key in Settings first, then Fetch Data will work.'],
    [true, true, 'Add a free TMDB API token and a free OMDb API key in Settings first, then Fetch Data will work.'],
  ])('missing TMDB %s, OMDb %s', (tmdb, omdb, text) => expect(missing_credential_status(tmdb, omdb)).toBe(text));
});

describe('TV scheme switches', () => {
  const matched = '{show name} - {season number}x{episode number}';
  test.each<[SwitchMoment, string, boolean, string]>([
    ['load', DEFAULT_TV_SCHEME, false, '{name}'],
    ['match', '{name}', false, matched],
    ['fetch', matched, false, DEFAULT_TV_SCHEME],
    ['load', DEFAULT_TV_SCHEME, true, DEFAULT_TV_SCHEME],
    ['match', DEFAULT_TV_SCHEME, false, DEFAULT_TV_SCHEME],
    ['load', ` ${DEFAULT_TV_SCHEME}`, false, ` ${DEFAULT_TV_SCHEME}`],
    ['match', '{name} ', false, '{name} '],
    ['fetch', '{n}', false, '{n}'],
  ])('after %s, %j (stored %s) becomes %j', (moment, scheme, stored, after) =>
    expect(switched_tv_scheme(moment, scheme, stored)).toBe(after),
  );
});

describe('preview runs', () => {
  // A render whose answers are released by hand, in any order.
  function manual(options: RunOptions = {}) {
    const sent: Array<{ expression: string; id: string; answer: (ok: boolean, v: string) => void }> = [];
    const render = (expression: string, bindings: Record<string, string>) =>
      new Promise<unknown>((resolve, reject) =>
        sent.push({ expression, id: bindings.id, answer: (ok, v) => (ok ? resolve(v) : reject(v)) }),
      );
    const outcomes: Array<[RunOutcome, boolean]> = [];
    const runs = new PreviewRuns(render, (o, newest) => outcomes.push([o, newest]), options);
    return { sent, outcomes, runs };
  }
  const jobs = (expression: string, ids: string[]) =>
    listed_jobs(ids.map((id) => ({ id, expression, bindings: { id }, ext: id === 'b' ? '' : 'mkv' })));
  const tick = () => new Promise((r) => setTimeout(r, 0));

  test('one run in flight; of the requests made meanwhile only the newest is sent', async () => {
    const { sent, outcomes, runs } = manual();
    runs.request(jobs('{a}', ['a', 'b']));
    runs.request(jobs('{ab}', ['a', 'b']));
    runs.request(jobs('{abc}', ['a', 'b']));
    expect(sent.map((s) => s.expression)).toEqual(['{a}', '{a}']);
    sent[1].answer(true, 'B');
    sent[0].answer(true, 'A');
    await tick();
    expect(outcomes).toEqual([
      [
        {
          ok: true,
          previews: new Map([
            ['b', 'B'],
            ['a', 'A.mkv'],
          ]),
        },
        false,
      ],
    ]);
    expect(sent.map((s) => s.expression)).toEqual(['{a}', '{a}', '{abc}', '{abc}']);
    sent[2].answer(false, 'first');
    sent[3].answer(false, 'second');
    await tick();
    expect(outcomes[1]).toEqual([{ ok: false, error: 'first' }, true]);
  });

  test('an empty run completes at once; a stopped runner reports nothing more', async () => {
    const { sent, outcomes, runs } = manual();
    runs.request(listed_jobs([]));
    await tick();
    expect(outcomes).toEqual([[{ ok: true, previews: new Map() }, true]]);
    runs.request(jobs('{a}', ['a']));
    runs.stop();
    sent[0].answer(true, 'A');
    runs.request(jobs('{b}', ['a']));
    await tick();
    expect(outcomes).toHaveLength(1);
    expect(sent).toHaveLength(1);
  });

  test('a slice ends when its time is up, and the next turn goes on where it stopped', () => {
    const turns: Array<() => void> = [];
    let clock = 0;
    // Each reading of the clock moves it on a millisecond: a slice of 3 ms sends 3 calls.
    const { sent, runs } = manual({
      slice: 100,
      inFlight: Infinity,
      sliceMs: 3,
      firstSlice: 1,
      now: () => clock++,
      later: (next) => turns.push(next),
    });
    runs.request(jobs('{a}', ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h']));
    expect(sent.map((s) => s.id)).toEqual(['a']);
    turns.shift()!();
    expect(sent.map((s) => s.id)).toEqual(['a', 'b', 'c', 'd']);
    turns.shift()!();
    turns.shift()!();
    expect(sent.map((s) => s.id)).toEqual(['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h']);
    expect(turns).toHaveLength(0);
  });

  test('a slice waits while as many as allowed are out and unanswered', async () => {
    const turns: Array<() => void> = [];
    const { sent, outcomes, runs } = manual({
      slice: 2,
      firstSlice: 2,
      inFlight: 1,
      later: (next) => turns.push(next),
    });
    runs.request(jobs('{a}', ['a', 'b', 'c', 'd', 'e']));
    expect(sent.map((s) => s.id)).toEqual(['a', 'b']);
    // The first slice is out: no turn is asked for until it has answered in full.
    expect(turns).toHaveLength(0);
    sent[0].answer(true, 'a');
    await tick();
    expect(turns).toHaveLength(0);
    sent[1].answer(false, 'no');
    await tick();
    turns.shift()!();
    expect(sent.map((s) => s.id)).toEqual(['a', 'b', 'c', 'd']);
    sent.slice(2).forEach((s) => s.answer(true, s.id));
    await tick();
    turns.shift()!();
    sent[4].answer(true, 'e');
    await tick();
    expect(outcomes).toEqual([[{ ok: false, error: 'no' }, true]]);
  });

  test('a run asked for while another was out keeps one slice out; one asked for after it, two', async () => {
    const turns: Array<() => void> = [];
    const { sent, outcomes, runs } = manual({ slice: 1, firstSlice: 1, later: (next) => turns.push(next) });
    runs.request(jobs('{a}', ['a', 'b', 'c']));
    // Asked for with nothing out: the second slice goes out while the first waits for its answer.
    expect(turns).toHaveLength(1);
    turns.shift()!();
    expect(sent.map((s) => s.id)).toEqual(['a', 'b']);
    expect(turns).toHaveLength(0);
    // Asked for while that run is out: it waits, then keeps one slice out.
    runs.request(jobs('{b}', ['a', 'b', 'c']));
    sent.forEach((s) => s.answer(true, s.id));
    await tick();
    // The overtaken run sends no more; the waiting one starts.
    turns.shift()!();
    await tick();
    expect(outcomes).toHaveLength(0);
    expect(sent.slice(2).map((s) => s.expression)).toEqual(['{b}']);
    expect(turns).toHaveLength(0);
    sent[2].answer(true, 'a');
    await tick();
    expect(turns).toHaveLength(1);
  });

  test('a run goes out in slices; one overtaken between slices sends no more and reports nothing', async () => {
    const turns: Array<() => void> = [];
    const { sent, outcomes, runs } = manual({
      slice: 2,
      firstSlice: 1,
      inFlightWhenOvertaking: 2,
      later: (next: () => void) => turns.push(next),
    });
    // The first slice, sent in the turn of the request, is the smaller one.
    runs.request(jobs('{a}', ['a', 'b', 'c']));
    expect(sent.map((s) => s.id)).toEqual(['a']);
    turns.shift()!();
    expect(sent.map((s) => s.id)).toEqual(['a', 'b', 'c']);
    sent.forEach((s) => s.answer(true, s.id));
    await tick();
    expect(outcomes).toHaveLength(1);

    runs.request(jobs('{x}', ['a', 'b', 'c']));
    runs.request(jobs('{y}', ['a', 'b', 'c']));
    turns.shift()!();
    expect(sent.slice(3).map((s) => s.expression)).toEqual(['{x}']);
    sent[3].answer(true, 'x');
    await tick();
    expect(outcomes).toHaveLength(1);
    expect(sent.slice(4).map((s) => s.expression)).toEqual(['{y}']);
    turns.shift()!();
    expect(sent.slice(4).map((s) => s.expression)).toEqual(['{y}', '{y}', '{y}']);
    sent.slice(4).forEach((s) => s.answer(true, 'y'));
    await tick();
    expect(outcomes[1]).toEqual([
      {
        ok: true,
        previews: new Map([
          ['a', 'y.mkv'],
          ['b', 'y'],
          ['c', 'y.mkv'],
        ]),
      },
      true,
    ]);
  });
});
