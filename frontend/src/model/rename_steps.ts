// The Rename screen's three steps that fill bindings, as rules: what Match,
// Fetch Data and Hash Files ask for, and what each answer makes of the
// items, with the status text that counts it. Updates are by item id, so an
// answer applies to the items as they stand when it arrives: an item removed
// meanwhile is skipped, one loaded meanwhile is left alone.
import {
  apply_match,
  episode_found_keys,
  hash_keys,
  movie_found_keys,
  movie_query,
  tv_query,
  type RenameItem,
} from './bindings';
import { probed_count, type ScanResult } from './local_scan';
import type {
  EpisodeFetchResult,
  FetchQuery,
  MovieFetchQuery,
  MovieFetchResult,
  MovieMetadataSource,
  NamingBindings,
  NamingHashes,
  TvMetadataSource,
} from './records';
import { fetch_status, hash_status, match_status } from './rename_texts';

export type ItemUpdates = Map<string, (item: RenameItem) => RenameItem>;

// Match and Hash Files work on the loaded files, never on the samples.
export function real_items(items: readonly RenameItem[]): RenameItem[] {
  return items.filter((i) => !i.isSample);
}

// What a scan of `scanned` (in its order) makes of them.
export function match_outcome(
  scanned: readonly RenameItem[],
  scan: ScanResult,
): { update: ItemUpdates; tv: number; text: string } {
  const update: ItemUpdates = new Map();
  scanned.forEach((item, k) => update.set(item.id, (current) => apply_match(current, scan.files[k])));
  const tv = scan.files.filter((f) => f.episode).length;
  const text = match_status({
    total: scanned.length,
    tv,
    movies: scan.files.filter((f) => !f.episode && f.movie).length,
    tagged: scan.files.filter((f) => f.release).length,
    probed: probed_count(scan.probeRows),
  });
  return { update, tv, text };
}

export interface FetchPlan {
  tv: FetchQuery[];
  movies: MovieFetchQuery[];
}

export function fetch_plan(items: readonly RenameItem[]): FetchPlan {
  return {
    tv: items.map(tv_query).filter((q) => q !== null),
    movies: items.map(movie_query).filter((q) => q !== null),
  };
}

export interface FetchCredentials {
  tvSource: TvMetadataSource;
  movieSource: MovieMetadataSource;
  // null while the getter has not answered: an undecided flag blocks nothing.
  tmdbTokenStored: boolean | null;
  omdbKeyStored: boolean | null;
}

// The credentials a plan needs and the store lacks: a source counts only
// when the plan has queries for it.
export function missing_credentials(plan: FetchPlan, c: FetchCredentials): { tmdb: boolean; omdb: boolean } {
  const needs = (source: string) =>
    (plan.movies.length > 0 && c.movieSource === source) || (plan.tv.length > 0 && c.tvSource === source);
  return { tmdb: needs('tmdb') && c.tmdbTokenStored === false, omdb: needs('omdb') && c.omdbKeyStored === false };
}

const merged = (item: RenameItem, keys: NamingBindings): RenameItem => ({
  ...item,
  bindings: { ...(item.bindings ?? {}), ...keys },
});

// The two fetch answers merged into the items, and counted against the
// `sent` queries: every row is found, not found or failed.
export function merge_fetch_answers(
  tvRows: readonly EpisodeFetchResult[] | null,
  movieRows: readonly MovieFetchResult[] | null,
  sent: number,
): { update: ItemUpdates; found: number; text: string } {
  const update: ItemUpdates = new Map();
  let found = 0;
  let notFound = 0;
  let failed = 0;
  const count = (status: string) => {
    if (status === 'found') found++;
    else if (status === 'notFound') notFound++;
    else failed++;
  };
  for (const row of tvRows ?? []) {
    count(row.outcome.status);
    const keys = episode_found_keys(row.outcome);
    if (keys) update.set(row.id, (item) => merged(item, keys));
  }
  for (const row of movieRows ?? []) {
    count(row.outcome.status);
    // A fetched year never replaces a guessed one: read the item as it stands.
    update.set(row.id, (item) => {
      const keys = movie_found_keys(row.outcome, item.bindings ?? {});
      return keys ? merged(item, keys) : item;
    });
  }
  return { update, found, text: fetch_status(found, sent, notFound, failed) };
}

// The checksum keys of the rows that hashed, by path, counted against the
// `sent` files: the files a short answer has no row for did not hash either.
export function hash_outcome(
  rows: readonly NamingHashes[],
  sent: number,
): { keys: Map<string, NamingBindings>; text: string } {
  const keys = new Map<string, NamingBindings>();
  for (const row of rows) {
    const k = hash_keys(row);
    if (k) keys.set(row.path, k);
  }
  const ok = rows.filter((r) => r.error == null).length;
  return { keys, text: hash_status(ok, sent, Math.max(sent, rows.length) - ok) };
}
