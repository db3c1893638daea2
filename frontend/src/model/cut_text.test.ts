import { describe, expect, it } from 'vitest';

import { cut_parts } from './cut_text';

describe('cut_parts', () => {
  it.each([
    ['a.mkv', ['a.mkv']],
    ['Movies/[Erai-raws] One Piece/One Piece - 1071.mkv', ['Movies/[Erai-raws] One Piece/', 'One Piece - 1071.mkv']],
    ['Show\\Season 1\\Show S01E01.mkv', ['Show\\Season 1\\', 'Show S01E01.mkv']],
    // A name that only ends in a separator, or only starts with one, has no file name to keep apart.
    ['folder/', ['folder/']],
    ['/x.mkv', ['/x.mkv']],
    [
      'The.Very.Long.Series.Name.S01E01.Episode.Title.1080p.mkv',
      ['The.Very.Long.Series.Name.S01E01.Episode', '.Title.1080p.mkv'],
    ],
    [
      'Movies/One Piece/[Erai-raws] One Piece - 1050 [1080p][Multiple Subtitle].mkv',
      ['Movies/One Piece/', '[Erai-raws] One Piece - 1050 [1080p][Multip', 'le Subtitle].mkv'],
    ],
    // Characters beyond the basic plane are never split in two.
    ['🎬'.repeat(40), ['🎬'.repeat(24), '🎬'.repeat(16)]],
  ])('%s', (text, parts) => {
    expect(cut_parts(text)).toEqual(parts);
    expect(cut_parts(text).join('')).toBe(text);
  });
});
