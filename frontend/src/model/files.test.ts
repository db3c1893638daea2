import { describe, expect, test } from 'vitest';

import { file_name, last_component, loaded_count_text, split_file_name } from './files';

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
