import { describe, expect, test } from 'vitest';

import type { RenameItem } from '../../model/bindings';
import type { FileEntry } from '../../model/records';
import { initial_rename_state, rename_reducer, type RenameAction, type RenameState } from './rename_state';

const entry = (name: string): FileEntry => ({ path: `/v/${name}.mkv`, name, ext: 'mkv' });
const run = (state: RenameState, ...actions: RenameAction[]) => actions.reduce(rename_reducer, state);
const ids = (s: RenameState) => s.items.map((i) => i.id);
const loaded = (...names: string[]) => run(initial_rename_state(), { type: 'load', entries: names.map(entry) });

describe('loading', () => {
  test('an empty answer changes nothing: samples, selection and scheme stay', () => {
    const s = initial_rename_state();
    expect(run(s, { type: 'load', entries: [] })).toBe(s);
  });

  test('the first load drops the samples, switches the default scheme and selects the first file', () => {
    const s = loaded('a', 'b');
    expect(ids(s)).toEqual(['/v/a.mkv', '/v/b.mkv']);
    expect(s.selectedId).toBe('/v/a.mkv');
    expect(s.tvScheme).toBe('{name}');
  });

  test('files already listed are not added again; with nothing new the selection stays', () => {
    let s = run(
      loaded('a', 'b'),
      { type: 'select', id: '/v/b.mkv' },
      { type: 'load', entries: [entry('b'), entry('c')] },
    );
    expect(ids(s)).toEqual(['/v/a.mkv', '/v/b.mkv', '/v/c.mkv']);
    expect(s.selectedId).toBe('/v/c.mkv');
    s = run(s, { type: 'load', entries: [entry('a')] });
    expect([ids(s).length, s.selectedId]).toEqual([3, '/v/c.mkv']);
  });

  test('a scheme stored at opening is never switched', () => {
    const s = run(
      initial_rename_state(),
      { type: 'stored scheme', kind: 'tv', scheme: '{show name} - {season number}x{episode number} - {episode name}' },
      { type: 'load', entries: [entry('a')] },
    );
    expect(s.tvScheme).toBe('{show name} - {season number}x{episode number} - {episode name}');
  });

  test.each([
    [' {n} ', ' {n} ', true],
    ['   ', '{show name} - {season number}x{episode number} - {episode name}', false],
    [null, '{show name} - {season number}x{episode number} - {episode name}', false],
  ])('a stored TV scheme %j gives %j (stored flag %s)', (stored, scheme, flag) => {
    const s = run(initial_rename_state(), { type: 'stored scheme', kind: 'tv', scheme: stored });
    expect([s.tvScheme, s.storedAtOpening, s.tvSchemeLoaded]).toEqual([scheme, flag, true]);
  });
});

describe('list tools', () => {
  test.each<[string, string[], string, RenameAction, string[], string | null]>([
    [
      'align up swaps with the neighbour above',
      ['a', 'b', 'c'],
      'b',
      { type: 'align', direction: -1 },
      ['b', 'a', 'c'],
      'b',
    ],
    ['align up on the first item does nothing', ['a', 'b'], 'a', { type: 'align', direction: -1 }, ['a', 'b'], 'a'],
    ['align down on the last item does nothing', ['a', 'b'], 'b', { type: 'align', direction: 1 }, ['a', 'b'], 'b'],
    ['exclude selects the item now at that place', ['a', 'b', 'c'], 'b', { type: 'exclude' }, ['a', 'c'], 'c'],
    ['exclude of the last item selects the new last', ['a', 'b', 'c'], 'c', { type: 'exclude' }, ['a', 'b'], 'b'],
    ['exclude of the only item leaves no selection', ['a'], 'a', { type: 'exclude' }, [], null],
    ['clear empties the list', ['a', 'b'], 'a', { type: 'clear' }, [], null],
  ])('%s', (_, names, selected, action, after, selectedAfter) => {
    const s = run(loaded(...names), { type: 'select', id: `/v/${selected}.mkv` }, action);
    expect(ids(s)).toEqual(after.map((n) => `/v/${n}.mkv`));
    expect(s.selectedId).toBe(selectedAfter === null ? null : `/v/${selectedAfter}.mkv`);
  });
});

describe('answers applied by id to the list as it stands', () => {
  test('updates skip removed items and keep items loaded meanwhile', () => {
    let s = loaded('a', 'b');
    s = run(s, { type: 'select', id: '/v/a.mkv' }, { type: 'exclude' }, { type: 'load', entries: [entry('c')] });
    s = run(s, {
      type: 'update items',
      update: new Map<string, (i: RenameItem) => RenameItem>([
        ['/v/a.mkv', (i) => ({ ...i, mediaKind: 'tv' as const })],
        ['/v/b.mkv', (i) => ({ ...i, mediaKind: 'movie' as const })],
      ]),
    });
    expect(s.items.map((i) => [i.id, i.mediaKind])).toEqual([
      ['/v/b.mkv', 'movie'],
      ['/v/c.mkv', null],
    ]);
  });

  test('a moved item follows its file: id, listed name, extension, name and ext bindings, selection', () => {
    let s = run(loaded('a'), { type: 'merge bindings', keys: new Map([['/v/a.mkv', { n: 'Show' }]]) });
    s = run(s, { type: 'follow moves', moves: new Map([['/v/a.mkv', '/v/Show/Pilot.MKV']]), targets: 'overwritten' });
    expect(s.items[0]).toMatchObject({
      id: '/v/Show/Pilot.MKV',
      originalName: 'Pilot.MKV',
      ext: 'MKV',
      bindings: { name: 'Pilot', ext: 'MKV', n: 'Show' },
    });
    expect(s.selectedId).toBe('/v/Show/Pilot.MKV');
  });
});
