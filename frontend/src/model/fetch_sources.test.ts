import { expect, test } from 'vitest';

import { source_after_refused_save } from './fetch_sources';

test.each([
  ['the refused pick gives way to the stored source', 'tvmaze', 'tvmaze', 'tmdb', 'tmdb'],
  ['a later pick stays for its own save to decide', 'omdb', 'tvmaze', 'tmdb', 'omdb'],
  ['a pick of the stored source itself stays', 'tmdb', 'tmdb', 'tmdb', 'tmdb'],
] as const)('%s', (_, shown, refused, stored, expected) => {
  expect(source_after_refused_save(shown, refused, stored)).toBe(expected);
});
