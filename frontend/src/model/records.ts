// The JSON records the program's commands answer with, as the page reads them.

export type NamingBindings = Record<string, string>;

export interface FileEntry {
  path: string;
  name: string;
  ext: string;
}

export interface EpisodeGuess {
  seriesName: string;
  season: number;
  episode: number;
}

export interface MovieGuess {
  title: string;
  year: number | null;
}

export interface ReleaseInfo {
  resolution: string | null;
  source: string | null;
  videoCodec: string | null;
  audioCodec: string | null;
  group: string | null;
}

export interface MediaProbeInfo {
  fileSizeBytes: number;
  durationSeconds: number | null;
  width: number | null;
  height: number | null;
  frameRate: number | null;
  videoCodec: string | null;
  audioCodec: string | null;
  container: string | null;
  resolution: string | null;
  duration: string | null;
  fileSize: string;
}

export interface ProbeResult {
  path: string;
  probe: MediaProbeInfo;
}

export interface NamingHashes {
  path: string;
  crc32: string | null;
  md5: string | null;
  sha1: string | null;
  error: string | null;
}

export interface FetchQuery {
  id: string;
  seriesQuery: string;
  season: number;
  episode: number;
}

export interface MovieFetchQuery {
  id: string;
  titleQuery: string;
  year: number | null;
}

export type EpisodeLookupOutcome =
  | { status: 'found'; seriesName: string; episodeTitle: string; airDate: string | null }
  | { status: 'notFound' }
  | { status: 'failed'; error: string };

export type MovieLookupOutcome =
  | { status: 'found'; title: string; releaseDate: string | null }
  | { status: 'notFound' }
  | { status: 'failed'; error: string };

export interface EpisodeFetchResult {
  id: string;
  outcome: EpisodeLookupOutcome;
}

export interface MovieFetchResult {
  id: string;
  outcome: MovieLookupOutcome;
}

export type TvMetadataSource = 'tmdb' | 'tvmaze' | 'omdb';
export type MovieMetadataSource = 'tmdb' | 'omdb';

// A command call: the page's `invoke_command`, or a stand-in in tests.
export type Invoke = (name: string, args?: Record<string, unknown>) => Promise<unknown>;
