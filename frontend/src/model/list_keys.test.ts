import { describe, expect, test } from 'vitest';

import { list_key_target, scroll_to_show } from './list_keys';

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

describe('scroll_to_show', () => {
  // Rows 34 apart with 2 between them, 4 of padding; a view 100 high.
  const rows = { pitch: 34, gap: 2, padding: 4 };
  // [index, scrolled to, expected]
  test.each<[number, number, number | null]>([
    [0, 0, null],
    [1, 0, null],
    // Row 2 ends 104 down and its padding 108: scrolled just so far.
    [2, 0, 8],
    [2, 8, null],
    [3, 10, 42],
    // A row above the view comes to its top.
    [0, 34, 0],
    [5, 200, 170],
    // Far past anything drawn: the pitch alone places it.
    [1496, 0, 1496 * 34 + 40 - 100],
    [100, 1496 * 34, 3400],
  ])('row %i scrolled to %i gives %s', (index, top, expected) => {
    expect(scroll_to_show(index, { top, height: 100 }, rows)).toBe(expected);
  });
});
