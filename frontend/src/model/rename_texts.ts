// The Rename screen's status texts that carry counts.
import { plural_ending as s } from './plural';

export interface MatchCounts {
  total: number;
  tv: number;
  movies: number;
  // Items whose release-tag answer was not null.
  tagged: number;
  // Probe rows a container reader succeeded on.
  probed: number;
}

export function match_status(c: MatchCounts): string {
  if (c.tv + c.movies === 0) return 'No season/episode or movie title recognized in the loaded filenames.';
  const tags = c.tagged > 0 ? `, ${c.tagged} with release tags` : '';
  const probed = c.probed > 0 ? `, ${c.probed} probed from file` : '';
  return (
    `Matched ${c.tv + c.movies} of ${c.total} file${s(c.total)} ` +
    `(${c.tv} TV, ${c.movies} movie${s(c.movies)}${tags}${probed}; local only, no network calls).`
  );
}

export function fetch_status(found: number, count: number, notFound: number, failed: number): string {
  const nf = notFound > 0 ? `, ${notFound} not found` : '';
  const f = failed > 0 ? `, ${failed} failed` : '';
  return `Fetched real metadata for ${found} of ${count} file${s(count)}${nf}${f}.`;
}

// `failed` counts every file sent that did not hash, rows missing from a short
// answer included.
export function hash_status(ok: number, count: number, failed: number): string {
  const f = failed > 0 ? `, ${failed} failed` : '';
  return `Hashed ${ok} of ${count} file${s(count)}${f}.`;
}

export function missing_credential_status(tmdb: boolean, omdb: boolean): string {
  const what = [tmdb && 'a free TMDB API token', omdb && 'a free OMDb API key'].filter(Boolean).join(' and ');
  return `Add ${what} in Settings first, then Fetch Data will work.`;
}

export function scheme_hint_count(withBindings: number, all: number): string {
  return `${withBindings} of ${all} file${s(all)}`;
}

export const TEXTS = {
  matchNothing: 'Load some files first, then Match will scan their names for season/episode or movie info.',
  fetchNothing: 'Run Match first — Fetch Data needs a guessed series/episode or movie title to look up.',
  hashNothing: 'Load some files first, then Hash Files will compute their CRC32/MD5/SHA-1 checksums.',
  alignNothing: 'Select a file first, then Align Up/Down moves it within the list.',
  filePickerFailed: (e: string) => `Couldn't open the file picker: ${e}`,
  folderPickerFailed: (e: string) => `Couldn't open the folder picker: ${e}`,
  dropFailed: (e: string) => `Couldn't read dropped files: ${e}`,
  fetchFailed: (e: string) => `Fetch failed: ${e}`,
  hashFailed: (e: string) => `Hashing failed: ${e}`,
} as const;
