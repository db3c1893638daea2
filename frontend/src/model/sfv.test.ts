import { describe, expect, test } from 'vitest';

import {
  INITIAL_SFV_STATE,
  computed_status_text,
  default_checksum_name,
  save_request,
  sfv_reducer,
  verify_status_text,
  type ChecksumRow,
  type SfvAction,
  type SfvState,
  type VerifyStatus,
} from './sfv';

const ok = (name: string, checksum = '352441C2'): ChecksumRow => ({ path: `/v/${name}`, name, checksum, error: null });
const bad = (name: string): ChecksumRow => ({ path: `/v/${name}`, name, checksum: null, error: 'Permission denied' });
const files = (...paths: string[]) => paths.map((path) => ({ path, name: 'x', ext: 'mkv' }));
const run = (actions: SfvAction[], from: SfvState = INITIAL_SFV_STATE) => actions.reduce(sfv_reducer, from);

describe('texts', () => {
  test.each([
    [[ok('a')], 'Computed 1 checksum.'],
    [[ok('a'), ok('b')], 'Computed 2 checksums.'],
    [[ok('a'), bad('b'), ok('c')], 'Computed 2 of 3 (1 failed).'],
    [[bad('a')], 'Computed 0 of 1 (1 failed).'],
  ])('computed %#', (rows, text) => {
    expect(computed_status_text(rows)).toBe(text);
  });

  test.each<[VerifyStatus[], string]>([
    [['ok', 'ok', 'ok', 'mismatch'], '3 OK, 1 mismatch, 0 missing.'],
    [['mismatch', 'missing', 'mismatch'], '0 OK, 2 mismatches, 1 missing.'],
    [[], '0 OK, 0 mismatches, 0 missing.'],
  ])('verified %j', (statuses, text) => {
    const rows = statuses.map((status) => ({ fileName: 'f', expected: 'e', actual: 'a', status }));
    expect(verify_status_text(rows)).toBe(text);
  });

  test.each([
    [['C:\\Videos\\Show\\a.mkv', '/x/y.mkv'], 'Show'],
    [['/home/me/Season 1/e01.mkv'], 'Season 1'],
    [['/a.mkv'], 'checksums'],
    [['/home/ /a.mkv'], 'checksums'],
    [[], 'checksums'],
  ])('default name for %j is %s', (paths, name) => {
    expect(default_checksum_name(files(...paths))).toBe(name);
  });
});

describe('answers', () => {
  test('a short answer counts the files it left out as failed', () => {
    const paths = ['/v/a.mkv', '/v/b.mkv', 'C:\\v\\c.mkv'];
    const started = run([{ type: 'loaded', files: files(...paths) }, { type: 'compute-started' }]);
    const none = sfv_reducer(started, { type: 'compute-answered', current: true, paths, kind: 'crc32', rows: [] });
    expect(none.status).toBe('Computed 0 of 3 (3 failed).');
    expect(none.computed!.map((r) => [r.name, r.checksum])).toEqual([
      ['a.mkv', null],
      ['b.mkv', null],
      ['c.mkv', null],
    ]);
    const one = sfv_reducer(started, {
      type: 'compute-answered',
      current: true,
      paths,
      kind: 'crc32',
      rows: [ok('a.mkv')],
    });
    expect(one.status).toBe('Computed 1 of 3 (2 failed).');
  });

  test('answers to calls started before the latest Load are dropped, their busy flags still cleared', () => {
    const loaded = run([
      { type: 'loaded', files: files('/new/a.mkv') },
      { type: 'compute-started' },
      { type: 'verify-started' },
    ]);
    const after = run(
      [
        { type: 'compute-answered', current: false, paths: ['/old/a.mkv'], kind: 'md5', rows: [ok('a.mkv')] },
        { type: 'verify-answered', current: false, result: { baseDir: '/old', results: [] } },
      ],
      loaded,
    );
    expect(after).toEqual({ ...loaded, computing: false, verifying: false });
    const rejected = run(
      [
        { type: 'compute-started' },
        { type: 'compute-rejected', current: false, error: 'gone' },
        { type: 'verify-started' },
        { type: 'verify-rejected', current: false, error: 'gone' },
      ],
      loaded,
    );
    expect([rejected.computing, rejected.verifying, rejected.status]).toEqual([false, false, null]);
  });

  test('the later of Compute and Verify is the one list shown; a rejection keeps the earlier list', () => {
    const result = { baseDir: '/v', results: [{ fileName: 'a', expected: '1', actual: '1', status: 'ok' as const }] };
    const computed = run([
      { type: 'loaded', files: files('/v/a') },
      { type: 'compute-started' },
      { type: 'verify-started' },
      { type: 'verify-answered', current: true, result },
      { type: 'compute-answered', current: true, paths: ['/v/a'], kind: 'crc32', rows: [ok('a')] },
    ]);
    expect([computed.computed?.length, computed.verification]).toEqual([1, null]);
    const kept = run(
      [{ type: 'compute-started' }, { type: 'compute-rejected', current: true, error: 'boom' }],
      computed,
    );
    expect([kept.computed?.length, kept.status]).toEqual([1, 'boom']);
  });

  test('Load with files clears both lists and the status but keeps the kind; an empty Load changes nothing', () => {
    const before = run([
      { type: 'kind-chosen', kind: 'sha1' },
      { type: 'compute-answered', current: true, paths: ['/v/a'], kind: 'sha1', rows: [ok('a')] },
    ]);
    expect(sfv_reducer(before, { type: 'loaded', files: [] })).toBe(before);
    expect(sfv_reducer(before, { type: 'loaded', files: files('/w/b') })).toMatchObject({
      kind: 'sha1',
      computed: null,
      verification: null,
      status: null,
    });
  });
});

describe('save request', () => {
  test('sends only the computed rows, with the kind they were made with', () => {
    const state = run([
      { type: 'loaded', files: files('/m/Show/a.mkv') },
      {
        type: 'compute-answered',
        current: true,
        paths: [],
        kind: 'crc32',
        rows: [ok('a.mkv', 'AA'), bad('b.mkv'), ok('c.mkv', 'CC')],
      },
      { type: 'kind-chosen', kind: 'md5' },
    ]);
    expect(save_request(state)).toEqual({
      defaultName: 'Show',
      kind: 'crc32',
      rows: [
        { name: 'a.mkv', checksum: 'AA' },
        { name: 'c.mkv', checksum: 'CC' },
      ],
    });
  });

  test.each<[ChecksumRow[] | null, string]>([
    [null, 'Compute checksums first.'],
    [[], 'Compute checksums first.'],
    [[bad('a')], 'No successfully computed checksums to save.'],
  ])('refused for %j', (computed, refused) => {
    expect(save_request({ ...INITIAL_SFV_STATE, computed })).toEqual({ refused });
  });
});
