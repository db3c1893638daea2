import { describe, expect, test } from 'vitest';

import { split_file_name } from './files';
import {
  NAMES_ALREADY_MATCH,
  NO_REAL_FILES,
  NO_VALID_PREVIEW,
  build_plan,
  confirm_button_label,
  confirm_subtitle,
  count_outcomes,
  follow_moves,
  history_count_text,
  rename_moves,
  rename_result_text,
  rename_status,
  undo_moves,
  undo_result_text,
  type HistoryBatch,
  type MovableItem,
  type RenamePlanRow,
  type RenameResult,
} from './plan';

const item = (id: string, originalName: string, isSample = false) => ({ id, originalName, isSample });

describe('build_plan', () => {
  const a = item('/m/a.mkv', 'a.mkv');
  const b = item('/m/b.mkv', 'b.mkv');
  const c = item('/m/c.mkv', 'c.mkv');
  const sample = item('sample-1', 'Breaking.Bad.S05E14.720p.HDTV.x264-KILLERS.mkv', true);

  test.each([
    ['only samples', [sample], [['sample-1', 'x.mkv']], true, NO_REAL_FILES, 3200],
    ['an empty list', [], [], true, NO_REAL_FILES, 3200],
    [
      'every name already right',
      [a, b],
      [
        ['/m/a.mkv', 'a.mkv'],
        ['/m/b.mkv', 'b.mkv'],
      ],
      true,
      NAMES_ALREADY_MATCH,
      4000,
    ],
    ['no item with a preview', [a, b], [], true, NO_VALID_PREVIEW, 4000],
    ['the rest unchanged, one without preview', [a, b], [['/m/a.mkv', 'a.mkv']], true, NO_VALID_PREVIEW, 4000],
    // Previews of an earlier scheme never become a plan.
    [
      'stale previews',
      [a, b],
      [
        ['/m/a.mkv', 'A.mkv'],
        ['/m/b.mkv', 'B.mkv'],
      ],
      false,
      NO_VALID_PREVIEW,
      4000,
    ],
    ['stale previews and only samples', [sample], [], false, NO_REAL_FILES, 3200],
  ])('%s gives a status and no plan', (_, items, previews, current, text, clearAfterMs) => {
    expect(build_plan(items, new Map(previews as [string, string][]), current)).toEqual({
      kind: 'status',
      text,
      clearAfterMs,
    });
  });

  test('rows in list order, unchanged items left out, items without preview counted, samples ignored', () => {
    const previews = new Map([
      ['sample-1', 'Sample.mkv'],
      ['/m/c.mkv', 'Show/C 1x01.mkv'],
      ['/m/a.mkv', 'a.mkv'],
    ]);
    const plan = build_plan([sample, c, a, b], previews, true);
    expect(plan).toEqual({
      kind: 'plan',
      excluded: 1,
      rows: [{ id: '/m/c.mkv', source: '/m/c.mkv', currentName: 'c.mkv', newName: 'Show/C 1x01.mkv' }],
    });
  });

  test('the comparison with the listed name is exact', () => {
    const plan = build_plan([a], new Map([['/m/a.mkv', 'A.mkv']]), true);
    expect(plan.kind === 'plan' && plan.rows.map((r) => r.newName)).toEqual(['A.mkv']);
  });
});

const row = (newName: string): RenamePlanRow => ({ id: newName, source: newName, currentName: 'x', newName });

describe('Confirm Rename texts', () => {
  const head = (verb: string, files: string) =>
    `This will ${verb} ${files} on disk right now. Review the list below before continuing — use the ✕ on any row to drop just that file from this batch, or undo the whole batch afterward from the History panel.`;
  const kept = ' The original file is left exactly where it is; only the new copy/symlink is created.';

  test.each([
    ['move', [row('a')], 0, head('rename', '1 file')],
    ['move', [row('a'), row('b')], 1, `${head('rename', '2 files')} (1 other file excluded: no valid preview.)`],
    [
      'move',
      [row('a'), row('S/b')],
      3,
      `${head('rename', '2 files')} (3 other files excluded: no valid preview.) Some of these also move the file into a new subfolder — any missing folders are created automatically.`,
    ],
    ['copy', [row('a')], 0, `${head('copy', '1 file')}${kept}`],
    [
      'symlink',
      [row('S/a')],
      2,
      `${head('create symlinks for', '1 file')}${kept} (2 other files excluded: no valid preview.) Some of these also place the file into a new subfolder — any missing folders are created automatically.`,
    ],
    ['move', [], 0, head('rename', '0 files')],
  ] as const)('%s of %j with %i excluded', (action, rows, excluded, text) => {
    expect(confirm_subtitle(action, rows, excluded)).toBe(text);
  });

  test.each([
    ['move', 3, false, 'Rename 3 Files'],
    ['move', 1, false, 'Rename 1 File'],
    ['copy', 0, false, 'Copy 0 Files'],
    ['symlink', 2, false, 'Symlink 2 Files'],
    ['move', 3, true, 'Renaming…'],
    ['copy', 3, true, 'Copying…'],
    ['symlink', 3, true, 'Creating symlinks…'],
  ] as const)('the %s button with %i rows, running %s, reads %s', (action, n, running, label) => {
    expect(confirm_button_label(action, n, running)).toBe(label);
  });
});

const renamed = (source: string, newPath: string): RenameResult => ({
  source,
  outcome: { status: 'renamed', newPath },
});

describe('counting an answer', () => {
  const skipped = (source: string): RenameResult => ({
    source,
    outcome: { status: 'skippedConflict', existingPath: 'x' },
  });
  const failed = (source: string): RenameResult => ({ source, outcome: { status: 'failed', error: 'denied' } });
  const unchanged = (source: string): RenameResult => ({ source, outcome: { status: 'unchanged' } });

  test.each([
    [
      'all renamed',
      ['a', 'b', 'c'],
      [renamed('a', 'A'), renamed('b', 'B'), renamed('c', 'C')],
      'move',
      'Renamed 3 files.',
    ],
    [
      'one of each',
      ['a', 'b', 'c', 'd'],
      [renamed('a', 'A'), skipped('b'), failed('c'), unchanged('d')],
      'move',
      'Renamed 1 file, 1 skipped (name already exists), 1 failed.',
    ],
    [
      'copies skipped',
      ['a', 'b', 'c'],
      [renamed('a', 'A'), skipped('b'), skipped('c')],
      'copy',
      'Copied 1 file, 2 skipped (name already exists).',
    ],
    ['links failed', ['a', 'b'], [failed('a'), failed('b')], 'symlink', 'Symlinked 0 files, 2 failed.'],
    ['unchanged only', ['a'], [unchanged('a')], 'move', 'Renamed 0 files.'],
    // A job that ended without a result answers an empty list.
    ['an empty answer', ['a', 'b'], [], 'move', 'Renamed 0 files, 2 failed.'],
    ['a short answer', ['a', 'b', 'c'], [renamed('a', 'A')], 'move', 'Renamed 1 file, 2 failed.'],
  ] as const)('%s', (_, sent, results, action, text) => {
    expect(rename_result_text(action, count_outcomes(sent, results, 'renamed'))).toBe(text);
  });

  test('a batch whose history could not be saved says so and stays shown', () => {
    const why = "couldn't write /c/history.json: Read-only file system (os error 30)";
    const unsaved = (source: string, newPath: string): RenameResult => ({
      ...renamed(source, newPath),
      historyError: why,
    });
    expect(rename_status('move', ['a', 'b'], [unsaved('a', 'A'), unsaved('b', 'B')])).toEqual({
      text: `Renamed 2 files. The rename history could not be saved, so this batch can't be undone: ${why}`,
    });
    const pending = (source: string, newPath: string): RenameResult => ({
      ...renamed(source, newPath),
      historyPending: why,
    });
    expect(rename_status('move', ['a'], [pending('a', 'A')])).toEqual({
      text: `Renamed 1 file. The rename history isn't free right now; this batch will be recorded for Undo once it is: ${why}`,
    });
    expect(rename_status('copy', ['a', 'b'], [renamed('a', 'A'), skipped('b')])).toEqual({
      text: 'Copied 1 file, 1 skipped (name already exists).',
      clearAfterMs: 5000,
    });
  });

  test('a batch whose renames a volume may have lost says so and stays shown', () => {
    const why = "couldn't flush /media: Input/output error (os error 5)";
    const unflushed = (extra: Partial<RenameResult>): RenameResult => ({
      ...renamed('a', 'A'),
      flushError: why,
      ...extra,
    });
    expect(rename_status('move', ['a'], [unflushed({})])).toEqual({
      text: `Renamed 1 file. Some of these changes may not be on the disk yet: ${why}`,
    });
    expect(rename_status('move', ['a'], [unflushed({ historyError: 'read-only' })])).toEqual({
      text: `Renamed 1 file. Some of these changes may not be on the disk yet: ${why} The rename history could not be saved, so this batch can't be undone: read-only`,
    });
  });

  test.each([
    [{ done: 2, skipped: 0, failed: 0 }, 'Reverted 2 files.'],
    [{ done: 1, skipped: 2, failed: 1 }, 'Reverted 1 file, 2 skipped (something else is there now), 1 failed.'],
    [{ done: 0, skipped: 0, failed: 3 }, 'Reverted 0 files, 3 failed.'],
  ])('undo %j', (counts, text) => {
    expect(undo_result_text(counts)).toBe(text);
  });

  test('undo outcomes and missing rows', () => {
    const results = [
      { source: 'a', outcome: { status: 'reverted' } },
      { source: 'b', outcome: { status: 'skippedConflict' } },
    ];
    expect(count_outcomes(['a', 'b', 'c'], results, 'reverted')).toEqual({ done: 1, skipped: 1, failed: 1 });
  });
});

describe('following the moved files', () => {
  const listed = (id: string, originalName: string, bindings: Record<string, string> | null, extra = {}) => ({
    id,
    originalName,
    ext: split_file_name(originalName).ext,
    bindings,
    mediaKind: 'tv',
    ...extra,
  });

  test('a moved item takes its new path, name and extension; other bindings and fields stay', () => {
    const items = [
      listed('/m/a.mkv', 'a.mkv', { name: 'a', ext: 'mkv', n: 'Show', t: 'Pilot' }),
      listed('/m/b.avi', 'b.avi', null),
      listed('/m/c.mp4', 'c.mp4', { name: 'c', ext: 'mp4' }),
    ];
    const moves = new Map([
      ['/m/a.mkv', '/m/Show/Season 1/Show 1x01.MKV'],
      ['/m/b.avi', 'C:\\m\\B.avi'],
    ]);
    const { items: next, selectedId } = follow_moves(items, moves, '/m/a.mkv', 'overwritten');
    expect(next).toEqual([
      listed('/m/Show/Season 1/Show 1x01.MKV', 'Show 1x01.MKV', {
        name: 'Show 1x01',
        ext: 'MKV',
        n: 'Show',
        t: 'Pilot',
      }),
      listed('C:\\m\\B.avi', 'B.avi', null),
      items[2],
    ]);
    expect(selectedId).toBe('/m/Show/Season 1/Show 1x01.MKV');
  });

  test.each([
    ['an unmoved selection stays', '/m/c.mkv', '/m/c.mkv'],
    ['no selection stays none', null, null],
  ])('%s', (_, selected, expected) => {
    const items: MovableItem[] = [listed('/m/a.mkv', 'a.mkv', null), listed('/m/c.mkv', 'c.mkv', null)];
    expect(follow_moves(items, new Map([['/m/a.mkv', '/m/b.mkv']]), selected, 'overwritten').selectedId).toBe(expected);
  });

  // Ids stay unique whichever way: a rename lands on a listed path only by
  // overwriting it, an undo never overwrites what is there.
  test.each([
    ['a rename over a listed file replaces it', 'overwritten', ['a', 'b'], [['a', 'b']], 'a', ['b'], 'b'],
    [
      'swapped files both stay',
      'overwritten',
      ['x', 'y'],
      [
        ['x', 'y'],
        ['y', 'x'],
      ],
      null,
      ['y', 'x'],
      null,
    ],
    ['undoing a move puts the file back', 'untouched', ['A', 'c'], [['A', 'a']], 'A', ['a', 'c'], 'a'],
    // The copies were never listed: the originals stay as they are.
    [
      'undoing a copy keeps the listed originals',
      'untouched',
      ['a', 'b'],
      [
        ['C-a', 'a'],
        ['C-b', 'b'],
      ],
      'b',
      ['a', 'b'],
      'b',
    ],
    // A copy that was listed too is gone from disk: it joins its original.
    [
      'undoing a copy listed beside its original',
      'untouched',
      ['a', 'C-a', 'C-b'],
      [
        ['C-a', 'a'],
        ['C-b', 'b'],
      ],
      'C-a',
      ['a', 'b'],
      'a',
    ],
    [
      'swapped files undone both stay',
      'untouched',
      ['x', 'y'],
      [
        ['x', 'y'],
        ['y', 'x'],
      ],
      null,
      ['y', 'x'],
      null,
    ],
  ] as const)('%s', (_, targets, ids, moves, selected, expectedIds, expectedSelected) => {
    const items = ids.map((id) => listed(`/m/${id}`, id, null));
    const paths = new Map(moves.map(([from, to]) => [`/m/${from}`, `/m/${to}`]));
    const at = (id: string | null) => (id === null ? null : `/m/${id}`);
    const next = follow_moves(items, paths, at(selected), targets);
    expect(next.items.map((i) => i.id)).toEqual(expectedIds.map(at));
    expect(next.selectedId).toBe(at(expectedSelected));
  });

  test('only move renames and reverted undos move items', () => {
    const results = [renamed('a', 'A'), { source: 'b', outcome: { status: 'unchanged' } } as RenameResult];
    expect([...rename_moves('move', results)]).toEqual([['a', 'A']]);
    expect(rename_moves('copy', results).size).toBe(0);
    expect(rename_moves('symlink', results).size).toBe(0);
    const undone = undo_moves([
      { source: 'B', outcome: { status: 'reverted', restoredPath: 'b' } },
      { source: 'C', outcome: { status: 'failed', error: 'gone' } },
    ]);
    expect([...undone]).toEqual([['B', 'b']]);
  });
});

test.each([
  ['move', 3, '3 files'],
  ['move', 1, '1 file'],
  ['copy', 1, '1 file · Copy'],
  ['symlink', 2, '2 files · Symlink'],
] as const)('a %s batch of %i reads %s', (action, n, text) => {
  const batch: HistoryBatch = { id: 'b', timestamp: 0, action, entries: Array(n).fill({ source: 's', newPath: 'n' }) };
  expect(history_count_text(batch)).toBe(text);
});
