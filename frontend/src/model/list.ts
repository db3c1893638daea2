// The List screen's rules: each file's bindings from the local scan, one
// render pass over every file, and the texts of the list.
import { movie_keys, probe_keys, release_keys, tv_keys } from './bindings';
import { error_text } from './error_text';
import type { FileScan } from './local_scan';
import { plural } from './plural';
import type { FileEntry, Invoke, NamingBindings } from './records';

export const DEFAULT_LIST_FORMAT = '{name}';

export function start_bindings(entry: FileEntry): NamingBindings {
  return { name: entry.name, ext: entry.ext };
}

// Rebuilt from the entry at every scan: the guessed names exactly as
// received (no fallback to the file's name), then the release tags, then the
// probe, which only fills in tags the name lacks.
export function list_bindings(entry: FileEntry, scan: FileScan): NamingBindings {
  const guessed = scan.episode ? tv_keys(scan.episode, '') : scan.movie ? movie_keys(scan.movie, '') : {};
  return {
    ...start_bindings(entry),
    ...guessed,
    ...release_keys(scan.release),
    ...probe_keys(scan.probe, scan.release),
  };
}

export function list_scan_text(files: number, matched: number, probed: number): string {
  const from_file = probed > 0 ? `, ${probed} probed from file` : '';
  return `Scanned ${plural(files, 'file')} locally (${matched} matched${from_file}; no network calls).`;
}

export interface RenderPass {
  // Each file's line by path; a file that failed or had no bindings has "".
  lines: Map<string, string>;
  // The first failure text to arrive, if any.
  error: string | null;
}

export interface PassRequest {
  format: string;
  files: readonly FileEntry[];
  bindings: ReadonlyMap<string, NamingBindings>;
}

// One render call per file with bindings, all at once.
export function render_pass(invoke: Invoke, { format, files, bindings }: PassRequest): Promise<RenderPass> {
  const lines = new Map<string, string>();
  let error: string | null = null;
  return Promise.all(
    files.map((f) => {
      const b = bindings.get(f.path);
      if (!b) {
        lines.set(f.path, '');
        return undefined;
      }
      return invoke('render_expression', { expression: format, bindings: b }).then(
        (text) => void lines.set(f.path, String(text)),
        (e) => {
          lines.set(f.path, '');
          if (error === null) error = error_text(e);
        },
      );
    }),
  ).then(() => ({ lines, error }));
}

// The lines in file order, a file without one as an empty line.
export function list_lines(files: readonly FileEntry[], lines: ReadonlyMap<string, string>): string[] {
  return files.map((f) => lines.get(f.path) ?? '');
}

// A line counts as rendered when something other than white space is left.
export function rendered_count(lines: readonly string[]): number {
  return lines.filter((l) => l.trim() !== '').length;
}

export function copied_lines_text(count: number): string {
  return `Copied ${plural(count, 'line')} to the clipboard.`;
}
