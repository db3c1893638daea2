import { describe, expect, test } from 'vitest';

import { list_key_target } from './list_keys';

describe('list_key_target', () => {
  // [key, selected, count, page, expected]
  test.each<[string, number, number, number, number | null]>([
    ['ArrowDown', 3, 10, 5, 4],
    ['ArrowDown', 9, 10, 5, 9],
    ['ArrowUp', 3, 10, 5, 2],
    ['ArrowUp', 0, 10, 5, 0],
    ['PageDown', 3, 10, 5, 8],
    ['PageDown', 7, 10, 5, 9],
    ['PageUp', 7, 10, 5, 2],
    ['PageUp', 3, 10, 5, 0],
    ['Home', 7, 10, 5, 0],
    ['End', 2, 10, 5, 9],
    // No selection: every key starts at the first row, End at the last.
    ['ArrowUp', -1, 10, 5, 0],
    ['PageDown', -1, 10, 5, 0],
    ['End', -1, 10, 5, 9],
    // Other keys and an empty list are left alone.
    ['a', 3, 10, 5, null],
    ['Enter', 3, 10, 5, null],
    ['ArrowDown', -1, 0, 5, null],
  ])('%s from %i of %i (page %i) gives %s', (key, selected, count, page, expected) => {
    expect(list_key_target(key, selected, count, page)).toBe(expected);
  });
});
