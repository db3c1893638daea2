// The naming bindings each Rename item is rendered with: which keys, taken
// from which answer, merged in which order. Every value is a text; a later
// key overwrites an earlier one of the same name, and no key is ever removed.
import type { FileScan } from './local_scan';
import type {
  EpisodeGuess,
  EpisodeLookupOutcome,
  FetchQuery,
  FileEntry,
  MediaProbeInfo,
  MovieFetchQuery,
  MovieGuess,
  MovieLookupOutcome,
  NamingBindings,
  NamingHashes,
  ReleaseInfo,
} from './records';

export type MediaKind = 'tv' | 'movie';

export interface RenameItem {
  // The file's full path; every answer is matched back to its item by it.
  id: string;
  originalName: string;
  ext: string;
  bindings: NamingBindings | null;
  isSample: boolean;
  mediaKind: MediaKind | null;
}

const present = (v: string | null | undefined): v is string => v != null && v !== '';
const presentNumber = (v: number | null | undefined): v is number => v != null && v !== 0;

export function item_from_entry(entry: FileEntry): RenameItem {
  return {
    id: entry.path,
    originalName: entry.ext === '' ? entry.name : `${entry.name}.${entry.ext}`,
    ext: entry.ext,
    bindings: { name: entry.name, ext: entry.ext },
    isSample: false,
    mediaKind: null,
  };
}

// At least two digits, more when the number needs them.
export const pad2 = (n: number): string => String(n).padStart(2, '0');

export const format_s00e00 = (season: number, episode: number): string => `S${pad2(season)}E${pad2(episode)}`;

// Two decimals, halves upwards, in the shortest form: 23.976 -> "23.98",
// 25 -> "25", 24.5 -> "24.5". The product is cut to 12 significant digits
// first so a value such as 1.005, stored a hair below its decimal text, still
// rounds as written.
export function format_fps(rate: number): string {
  const hundredths = Math.round(Number((rate * 100).toPrecision(12)));
  return String(hundredths / 100);
}

// The first of `names` that is a present text.
function first_present(...names: Array<string | null | undefined>): string {
  return names.find(present) ?? '';
}

export function tv_keys(guess: EpisodeGuess, fallbackName: string): NamingBindings {
  const show = first_present(guess.seriesName, fallbackName);
  return {
    n: show,
    s00e00: format_s00e00(guess.season, guess.episode),
    season: String(guess.season),
    episode: String(guess.episode),
    'show name': show,
    'season number': String(guess.season),
    'episode number': pad2(guess.episode),
  };
}

export function movie_keys(guess: MovieGuess, fallbackName: string): NamingBindings {
  const title = first_present(guess.title, fallbackName);
  const keys: NamingBindings = { n: title };
  if (presentNumber(guess.year)) keys.y = String(guess.year);
  keys['movie name'] = title;
  if (presentNumber(guess.year)) keys.year = String(guess.year);
  return keys;
}

export function release_keys(release: ReleaseInfo | null): NamingBindings {
  const keys: NamingBindings = {};
  if (!release) return keys;
  if (present(release.resolution)) Object.assign(keys, { vf: release.resolution, resolution: release.resolution });
  if (present(release.source)) keys.source = release.source;
  if (present(release.videoCodec)) Object.assign(keys, { vc: release.videoCodec, 'video codec': release.videoCodec });
  if (present(release.audioCodec)) Object.assign(keys, { ac: release.audioCodec, 'audio codec': release.audioCodec });
  if (present(release.group)) Object.assign(keys, { group: release.group, 'release group': release.group });
  return keys;
}

// The probe fills in a tag only where the file name lacks it.
export function probe_keys(probe: MediaProbeInfo | null, release: ReleaseInfo | null): NamingBindings {
  const keys: NamingBindings = {};
  if (!probe) return keys;
  keys['file size'] = probe.fileSize;
  if (presentNumber(probe.width)) keys.width = String(probe.width);
  if (presentNumber(probe.height)) keys.height = String(probe.height);
  if (presentNumber(probe.frameRate)) keys.fps = format_fps(probe.frameRate);
  if (present(probe.duration)) keys.duration = probe.duration;
  if (!present(release?.resolution) && present(probe.resolution))
    Object.assign(keys, { vf: probe.resolution, resolution: probe.resolution });
  if (!present(release?.videoCodec) && present(probe.videoCodec))
    Object.assign(keys, { vc: probe.videoCodec, 'video codec': probe.videoCodec });
  if (!present(release?.audioCodec) && present(probe.audioCodec))
    Object.assign(keys, { ac: probe.audioCodec, 'audio codec': probe.audioCodec });
  return keys;
}

// What Match makes of one item: a TV or movie match gets its keys and its
// kind; an unmatched item keeps its kind and gains only probe and tag keys,
// and one with neither stays exactly as it was.
export function apply_match(item: RenameItem, scan: FileScan): RenameItem {
  const existing = item.bindings ?? {};
  const fallback = first_present(existing.name, item.originalName);
  const tags = release_keys(scan.release);
  const probed = probe_keys(scan.probe, scan.release);
  if (scan.episode)
    return {
      ...item,
      mediaKind: 'tv',
      bindings: { ...existing, ...tv_keys(scan.episode, fallback), ...probed, ...tags },
    };
  if (scan.movie)
    return {
      ...item,
      mediaKind: 'movie',
      bindings: { ...existing, ...movie_keys(scan.movie, fallback), ...probed, ...tags },
    };
  if (Object.keys(tags).length === 0 && Object.keys(probed).length === 0) return item;
  return { ...item, bindings: { ...existing, ...probed, ...tags } };
}

// The Fetch Data queries: TV items need a present n, season and episode, movie
// items a present n.
export function tv_query(item: RenameItem): FetchQuery | null {
  const b = item.bindings;
  if (item.isSample || item.mediaKind !== 'tv' || !b) return null;
  if (!present(b.n) || !present(b.season) || !present(b.episode)) return null;
  return { id: item.id, seriesQuery: b.n, season: Number(b.season), episode: Number(b.episode) };
}

export function movie_query(item: RenameItem): MovieFetchQuery | null {
  const b = item.bindings;
  if (item.isSample || item.mediaKind !== 'movie' || !b || !present(b.n)) return null;
  return { id: item.id, titleQuery: b.n, year: present(b.y) ? Number(b.y) : null };
}

export function episode_found_keys(outcome: EpisodeLookupOutcome): NamingBindings | null {
  if (outcome.status !== 'found') return null;
  const keys: NamingBindings = {
    n: outcome.seriesName,
    'show name': outcome.seriesName,
    t: outcome.episodeTitle,
    'episode name': outcome.episodeTitle,
  };
  if (present(outcome.airDate)) keys.airdate = outcome.airDate;
  return keys;
}

// A fetched release year never replaces a guessed one.
export function movie_found_keys(outcome: MovieLookupOutcome, existing: NamingBindings): NamingBindings | null {
  if (outcome.status !== 'found') return null;
  const keys: NamingBindings = { n: outcome.title, 'movie name': outcome.title };
  if (present(outcome.releaseDate)) {
    keys.airdate = outcome.releaseDate;
    if (!present(existing.y)) {
      keys.y = outcome.releaseDate.slice(0, 4);
      keys.year = keys.y;
    }
  }
  return keys;
}

export function hash_keys(row: NamingHashes): NamingBindings | null {
  if (row.error != null || !present(row.crc32) || !present(row.md5) || !present(row.sha1)) return null;
  return { crc32: row.crc32, md5: row.md5, sha1: row.sha1 };
}
