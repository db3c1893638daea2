import { describe, expect, test } from 'vitest';

import { plural, plural_ending } from './plural';

describe('plural', () => {
  test.each([
    [0, 'file', 's', '0 files'],
    [1, 'file', 's', '1 file'],
    [2, 'file', 's', '2 files'],
    [1, 'mismatch', 'es', '1 mismatch'],
    [2, 'mismatch', 'es', '2 mismatches'],
  ])('%i %s', (count, word, ending, text) => {
    expect(plural(count, word, ending)).toBe(text);
  });

  test('the ending alone', () => {
    expect([plural_ending(1), plural_ending(3), plural_ending(0, 'es')]).toEqual(['', 's', 'es']);
  });
});
