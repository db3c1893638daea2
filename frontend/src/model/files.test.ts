import { describe, expect, test, vi } from 'vitest';

import { ask_for_files, file_name, last_component, loaded_count_text, split_file_name } from './files';

describe('names and paths', () => {
  test.each([
    ['Show - 1x02.mkv', 'Show - 1x02', 'mkv'],
    ['a.b.C', 'a.b', 'C'],
    ['a.b.MKV', 'a.b', 'MKV'],
    ['README', 'README', ''],
    ['.hidden', '.hidden', ''],
    ['trailing.', 'trailing', ''],
    ['Show/ep.mkv', 'Show/ep', 'mkv'],
  ])('%s splits into %s and %s', (file, name, ext) => expect(split_file_name(file)).toEqual({ name, ext }));

  test.each([
    ['/m/Show/a.mkv', 'a.mkv'],
    ['C:\\Videos\\a.mkv', 'a.mkv'],
    ['/m\\mixed/b.avi', 'b.avi'],
    ['plain.mkv', 'plain.mkv'],
    ['/m/folder/', ''],
  ])('the last component of %s is %j', (path, last) => expect(last_component(path)).toBe(last));

  test.each([
    [{ path: '/a/x.mkv', name: 'x', ext: 'mkv' }, 'x.mkv'],
    [{ path: '/a/README', name: 'README', ext: '' }, 'README'],
  ])('%o is listed as %s', (entry, name) => expect(file_name(entry)).toBe(name));

  test.each([
    [0, 'No files loaded'],
    [1, '1 file loaded'],
    [2, '2 files loaded'],
  ])('%i loaded', (n, text) => expect(loaded_count_text(n)).toBe(text));
});

describe('asking for files', () => {
  const a = { path: '/v/a.mkv', name: 'a', ext: 'mkv' };
  test.each<[string, () => Promise<unknown>, unknown[], string[]]>([
    ['the files answered', () => Promise.resolve([a]), [a], []],
    ['a cancel', () => Promise.resolve([]), [], []],
    ['an answer that is no list', () => Promise.resolve(null), [], []],
    ['a failure, with its text', () => Promise.reject('no dialog service'), [], ['no dialog service']],
    ['a script error, with its message', () => Promise.reject(new Error('bridge missing')), [], ['bridge missing']],
  ])('%s', async (_, answer, files, failures) => {
    const invoke = vi.fn(answer);
    const seen: string[] = [];
    expect(
      await ask_for_files(invoke, 'expand_dropped_paths', { args: { paths: ['/v'] }, onFailure: (e) => seen.push(e) }),
    ).toEqual(files);
    expect(invoke.mock.calls).toEqual([['expand_dropped_paths', { paths: ['/v'] }]]);
    expect(seen).toEqual(failures);
  });

  test('without a failure handler a failure is a cancel', async () => {
    expect(await ask_for_files(() => Promise.reject('x'), 'pick_files')).toEqual([]);
  });
});
