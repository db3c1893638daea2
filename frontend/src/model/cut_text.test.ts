import { describe, expect, it } from 'vitest';

import { cut_name } from './cut_text';

describe('cut_name', () => {
  it.each([
    ['a.mkv', '', 'a.mkv', ''],
    ['Movies/One Piece/One Piece - 1071.mkv', 'Movies/One Piece/', 'One Piece - 1071.mkv', ''],
    ['Show\\Season 1\\Show S01E01.mkv', 'Show\\Season 1\\', 'Show S01E01.mkv', ''],
    // A name that only ends in a separator, or only starts with one, has no file name to keep apart.
    ['folder/', '', 'folder/', ''],
    ['/x.mkv', '', '/x.mkv', ''],
    ['The.Long.Series.S01E01.Title.1080p.mkv', '', 'The.Long.Series.S01', 'E01.Title.1080p.mkv'],
    [
      'Movies/[Erai-raws] One Piece - 1050 [1080p][Multiple Subtitle].mkv',
      'Movies/',
      '[Erai-raws] One Piece - 1050 [',
      '1080p][Multiple Subtitle].mkv',
    ],
    // Characters beyond the basic plane are never split in two.
    ['🎬'.repeat(31), '', '🎬'.repeat(16), '🎬'.repeat(15)],
  ])('%s', (text, folders, start, end) => {
    expect(cut_name(text)).toEqual({ folders, start, end });
  });
});
