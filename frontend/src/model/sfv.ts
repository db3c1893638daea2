// The SFV screen's state and rules: checksums of the loaded files, saved as
// a checksum file, and the verification of an existing one.
import { error_text } from './error_text';
import { last_component } from './files';
import { plural, plural_ending } from './plural';
import type { FileEntry } from './records';

export type ChecksumKind = 'crc32' | 'md5' | 'sha1';

export const CHECKSUM_KINDS: readonly { value: ChecksumKind; label: string }[] = [
  { value: 'crc32', label: 'CRC32 (.sfv)' },
  { value: 'md5', label: 'MD5' },
  { value: 'sha1', label: 'SHA-1' },
];

export interface ChecksumRow {
  path: string;
  name: string;
  checksum: string | null;
  error: string | null;
}

export type VerifyStatus = 'ok' | 'mismatch' | 'missing';

export interface ChecksumVerifyRow {
  fileName: string;
  expected: string;
  actual: string | null;
  status: VerifyStatus;
}

export interface ChecksumVerifyResult {
  baseDir: string;
  results: ChecksumVerifyRow[];
}

export const VERIFY_STATUS_LABELS: Record<VerifyStatus, string> = {
  ok: 'OK',
  mismatch: 'MISMATCH',
  missing: 'MISSING',
};

export interface SfvState {
  files: FileEntry[];
  kind: ChecksumKind;
  computed: ChecksumRow[] | null;
  computedKind: ChecksumKind;
  verification: ChecksumVerifyResult | null;
  computing: boolean;
  saving: boolean;
  verifying: boolean;
  status: string | null;
}

export const INITIAL_SFV_STATE: SfvState = {
  files: [],
  kind: 'crc32',
  computed: null,
  computedKind: 'crc32',
  verification: null,
  computing: false,
  saving: false,
  verifying: false,
  status: null,
};

// `current` tells whether the answer's call started after the latest Load;
// an earlier call's rows belong to files no longer loaded and are dropped,
// while its busy flag is still cleared.
export type SfvAction =
  | { type: 'loaded'; files: FileEntry[] }
  | { type: 'kind-chosen'; kind: ChecksumKind }
  | { type: 'status'; text: string }
  | { type: 'compute-started' }
  | { type: 'compute-answered'; current: boolean; paths: string[]; kind: ChecksumKind; rows: ChecksumRow[] }
  | { type: 'compute-rejected'; current: boolean; error: unknown }
  | { type: 'save-started' }
  | { type: 'save-answered'; path: string | null }
  | { type: 'save-rejected'; error: unknown }
  | { type: 'verify-started' }
  | { type: 'verify-answered'; current: boolean; result: ChecksumVerifyResult }
  | { type: 'verify-rejected'; current: boolean; error: unknown };

export function sfv_reducer(state: SfvState, action: SfvAction): SfvState {
  switch (action.type) {
    case 'loaded':
      if (action.files.length === 0) return state;
      return { ...state, files: action.files, computed: null, verification: null, status: null };
    case 'kind-chosen':
      return { ...state, kind: action.kind };
    case 'status':
      return { ...state, status: action.text };
    case 'compute-started':
      return { ...state, computing: true, verification: null };
    case 'compute-answered': {
      if (!action.current) return { ...state, computing: false };
      const rows = complete_checksum_rows(action.rows, action.paths);
      // The later answer wins, so only one list is ever shown.
      return {
        ...state,
        computing: false,
        computed: rows,
        computedKind: action.kind,
        verification: null,
        status: computed_status_text(rows),
      };
    }
    case 'compute-rejected':
      if (!action.current) return { ...state, computing: false };
      return { ...state, computing: false, status: error_text(action.error) };
    case 'save-started':
      return { ...state, saving: true };
    case 'save-answered':
      return { ...state, saving: false, status: action.path === null ? 'Save cancelled.' : `Saved to ${action.path}` };
    case 'save-rejected':
      return { ...state, saving: false, status: error_text(action.error) };
    case 'verify-started':
      return { ...state, verifying: true, computed: null };
    case 'verify-answered':
      if (!action.current) return { ...state, verifying: false };
      return {
        ...state,
        verifying: false,
        verification: action.result,
        computed: null,
        status: verify_status_text(action.result.results),
      };
    case 'verify-rejected':
      if (!action.current) return { ...state, verifying: false };
      return { ...state, verifying: false, status: error_text(action.error) };
  }
}

// The last component of a path, either separator counting.
function base_name(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return cut < 0 || cut === path.length - 1 ? path : path.slice(cut + 1);
}

// A job that died answers fewer rows than paths sent (rows come in path
// order, so the missing ones are the last). Those files count as failed.
export function complete_checksum_rows(rows: readonly ChecksumRow[], paths: readonly string[]): ChecksumRow[] {
  const missing = paths.slice(rows.length).map((path) => ({
    path,
    name: base_name(path),
    checksum: null,
    error: 'no checksum was computed',
  }));
  return [...rows, ...missing];
}

export function computed_status_text(rows: readonly ChecksumRow[]): string {
  const total = rows.length;
  const failed = rows.filter((r) => r.error !== null && r.error !== undefined).length;
  if (failed > 0) return `Computed ${total - failed} of ${total} (${failed} failed).`;
  return `Computed ${total} checksum${plural_ending(total)}.`;
}

export function verify_status_text(rows: readonly ChecksumVerifyRow[]): string {
  const count = (status: VerifyStatus) => rows.filter((r) => r.status === status).length;
  const mismatched = count('mismatch');
  return `${count('ok')} OK, ${plural(mismatched, 'mismatch', 'es')}, ${count('missing')} missing.`;
}

// The name of the first file's folder, or "checksums" when there is none.
export function default_checksum_name(files: readonly FileEntry[]): string {
  if (files.length === 0) return 'checksums';
  const path = files[0].path;
  const folder = path.slice(0, Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'), 0));
  const name = last_component(folder);
  return name.trim() === '' ? 'checksums' : name;
}

export type SaveRequest =
  { refused: string } | { defaultName: string; rows: { name: string; checksum: string }[]; kind: ChecksumKind };

// What Save sends, or the reason it sends nothing. The kind is the one the
// checksums were made with, whatever the selector shows now.
export function save_request(state: SfvState): SaveRequest {
  if (state.computed === null || state.computed.length === 0) return { refused: 'Compute checksums first.' };
  const rows = state.computed.flatMap((r) =>
    typeof r.checksum === 'string' ? [{ name: r.name, checksum: r.checksum }] : [],
  );
  if (rows.length === 0) return { refused: 'No successfully computed checksums to save.' };
  return { defaultName: default_checksum_name(state.files), rows, kind: state.computedKind };
}
