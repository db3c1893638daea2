// The Filter screen's rules: what the local scan makes of each file, which
// chips each criterion offers and in what order, which files pass, and the
// screen's texts.
import { format_s00e00 } from './bindings';
import { file_name } from './files';
import type { FileScan } from './local_scan';
import { plural } from './plural';
import type { FileEntry, ReleaseInfo } from './records';

export type ScanKind = 'tv' | 'movie' | 'unmatched';

export interface FileScanRecord {
  kind: ScanKind;
  seriesName: string;
  season: number;
  episode: number;
  movieName: string;
  year: number | null;
  release: ReleaseInfo | null;
  resolution: string | null;
  videoCodec: string | null;
  probed: boolean;
}

// How a missing resolution or video codec is held and compared.
export const UNKNOWN = '(unknown)';

const present = (v: string | null | undefined): v is string => v != null && v !== '';

export function scan_record(scan: FileScan): FileScanRecord {
  const base = {
    seriesName: '',
    season: 0,
    episode: 0,
    movieName: '',
    year: null,
    release: scan.release,
    resolution: present(scan.release?.resolution) ? scan.release.resolution : (scan.probe?.resolution ?? null),
    videoCodec: present(scan.release?.videoCodec) ? scan.release.videoCodec : (scan.probe?.videoCodec ?? null),
    probed: scan.probe?.container != null,
  };
  if (scan.episode) {
    const { seriesName, season, episode } = scan.episode;
    return { ...base, kind: 'tv', seriesName, season, episode };
  }
  if (scan.movie) return { ...base, kind: 'movie', movieName: scan.movie.title, year: scan.movie.year };
  return { ...base, kind: 'unmatched' };
}

const value_or_unknown = (v: string | null): string => (present(v) ? v : UNKNOWN);

export const resolution_value = (r: FileScanRecord): string => value_or_unknown(r.resolution);
export const codec_value = (r: FileScanRecord): string => value_or_unknown(r.videoCodec);

export interface Chip {
  value: string;
  label: string;
}

// Plain character-code order: an empty extension first, "(unknown)" before
// any digit or letter.
const by_code = (a: string, b: string): number => (a < b ? -1 : a > b ? 1 : 0);

export function extension_chips(files: readonly FileEntry[]): Chip[] {
  return [...new Set(files.map((f) => f.ext))].sort(by_code).map((ext) => ({
    value: ext,
    label: ext === '' ? '(none)' : ext.toUpperCase(),
  }));
}

const KIND_CHIPS: readonly { value: ScanKind; label: string }[] = [
  { value: 'tv', label: 'TV' },
  { value: 'movie', label: 'Movies' },
  { value: 'unmatched', label: 'Unmatched' },
];

export function kind_chips(records: readonly FileScanRecord[]): Chip[] {
  return KIND_CHIPS.filter((k) => records.some((r) => r.kind === k.value));
}

// A resolution or codec row: none at all unless some record knows a value;
// then every value, with "Unknown" when some record has none.
export function value_chips(records: readonly FileScanRecord[], value: (r: FileScanRecord) => string): Chip[] {
  const values = new Set(records.map(value));
  if (values.size === 0 || (values.size === 1 && values.has(UNKNOWN))) return [];
  return [...values].sort(by_code).map((v) => ({ value: v, label: v === UNKNOWN ? 'Unknown' : v }));
}

export interface FilterChoice {
  extensions: ReadonlySet<string>;
  kinds: ReadonlySet<string>;
  resolutions: ReadonlySet<string>;
  codecs: ReadonlySet<string>;
  name: string;
  season: string;
}

// After a scan every chip is on.
export function all_chips_on(files: readonly FileEntry[], records: readonly FileScanRecord[]) {
  return {
    extensions: new Set(files.map((f) => f.ext)),
    kinds: new Set<string>(records.map((r) => r.kind)),
    resolutions: new Set(records.map(resolution_value)),
    codecs: new Set(records.map(codec_value)),
  };
}

// Chips of a row combine as any-of, the rows as all-of; a season given
// (with TV on) lists TV files of that season only.
export function passes(file: FileEntry, record: FileScanRecord | undefined, choice: FilterChoice): boolean {
  if (!record) return false;
  if (!choice.extensions.has(file.ext)) return false;
  if (!choice.kinds.has(record.kind)) return false;
  if (!choice.resolutions.has(resolution_value(record))) return false;
  if (!choice.codecs.has(codec_value(record))) return false;
  const name = choice.name.trim().toLowerCase();
  if (name && !file_name(file).toLowerCase().includes(name)) return false;
  const season = choice.season.trim();
  if (choice.kinds.has('tv') && season !== '') {
    if (record.kind !== 'tv' || record.season !== Number(season)) return false;
  }
  return true;
}

export function describe_record(r: FileScanRecord): string {
  let text: string;
  if (r.kind === 'tv') {
    const code = format_s00e00(r.season || 0, r.episode || 0);
    text = r.seriesName ? `${r.seriesName} · ${code}` : code;
  } else if (r.kind === 'movie') {
    text = r.year ? `${r.movieName} (${r.year})` : r.movieName;
  } else {
    text = 'Unmatched';
  }
  return present(r.resolution) ? `${text} · ${r.resolution}` : text;
}

export function filter_scan_text(files: number, probed: number): string {
  const from_file = probed > 0 ? `${probed} probed from file; ` : '';
  return `Scanned ${plural(files, 'file')} locally (${from_file}no network calls).`;
}

export function copied_paths_text(count: number): string {
  return `Copied ${plural(count, 'file path')} to the clipboard.`;
}
