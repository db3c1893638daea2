// The offline step shared by Match and the Filter and List screens: one probe
// call for every file, and per file the release-tag guess, the episode guess
// and, only when that finds nothing, the movie guess. A failed call counts as
// no answer and is never reported.
import type { EpisodeGuess, Invoke, MediaProbeInfo, MovieGuess, ProbeResult, ReleaseInfo } from './records';

export interface ScanFile {
  path: string;
  // The file name with its extension, as listed.
  filename: string;
}

export interface FileScan {
  release: ReleaseInfo | null;
  episode: EpisodeGuess | null;
  // Asked for only when the episode guess found nothing.
  movie: MovieGuess | null;
  // The probe row whose path equals the file's, or null without one.
  probe: MediaProbeInfo | null;
}

export interface ScanResult {
  // One per file, in the order given.
  files: FileScan[];
  // The probe answer as received (empty when the call failed).
  probeRows: ProbeResult[];
}

const orNull = <T>(p: Promise<unknown>): Promise<T | null> =>
  p.then(
    (v) => (v ?? null) as T | null,
    () => null,
  );

// Resolves once every answer, the probe's included, has arrived; never rejects.
export async function local_scan(invoke: Invoke, files: readonly ScanFile[]): Promise<ScanResult> {
  const probing = invoke('probe_media_files', { paths: files.map((f) => f.path) }).then(
    (rows) => (Array.isArray(rows) ? (rows as ProbeResult[]) : []),
    () => [] as ProbeResult[],
  );
  const guesses = files.map(async (f) => {
    const release = orNull<ReleaseInfo>(invoke('guess_release_info', { filename: f.filename }));
    const episode = await orNull<EpisodeGuess>(invoke('guess_episode', { filename: f.filename }));
    const movie = episode ? null : await orNull<MovieGuess>(invoke('guess_movie', { filename: f.filename }));
    return { release: await release, episode, movie };
  });
  const [probeRows, scanned] = await Promise.all([probing, Promise.all(guesses)]);

  // Repeated paths answer repeated rows; the first one stands for the path.
  const byPath = new Map<string, MediaProbeInfo>();
  for (const row of probeRows) if (row && !byPath.has(row.path)) byPath.set(row.path, row.probe);
  return {
    files: scanned.map((s, i) => ({ ...s, probe: byPath.get(files[i].path) ?? null })),
    probeRows,
  };
}

// How many probe rows a container reader succeeded on.
export function probed_count(rows: readonly ProbeResult[]): number {
  return rows.filter((r) => r?.probe?.container != null).length;
}
