// The loaded files: their names as listed and guessed from, the parts of a
// path or a file name, and the count shown beside Load.
import { error_text } from './error_text';
import { plural } from './plural';
import type { FileEntry, Invoke } from './records';

// The commands that answer with files: the two pickers and the expansion of
// dropped paths.
export type FilesCommand = 'pick_files' | 'pick_folder' | 'expand_dropped_paths';

// Asks the program for files: the list it answered, empty when the user
// cancelled. A failed call answers the empty list too, so it changes nothing;
// its text goes to `onFailure` where a screen shows one.
export function ask_for_files(
  invoke: Invoke,
  command: FilesCommand,
  { args = {}, onFailure }: { args?: Record<string, unknown>; onFailure?: (error: string) => void } = {},
): Promise<FileEntry[]> {
  return invoke(command, args).then(
    (files) => (Array.isArray(files) ? (files as FileEntry[]) : []),
    (e) => {
      onFailure?.(error_text(e));
      return [];
    },
  );
}

// The name with its extension, or the name alone when there is none.
export function file_name(entry: FileEntry): string {
  return entry.ext ? `${entry.name}.${entry.ext}` : entry.name;
}

// The last component of a path, after its last "/" or "\".
export function last_component(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}

// A file name's name and extension: the extension follows the last ".",
// none when there is no "." or only one at the start.
export function split_file_name(fileName: string): { name: string; ext: string } {
  const dot = fileName.lastIndexOf('.');
  if (dot <= 0) return { name: fileName, ext: '' };
  return { name: fileName.slice(0, dot), ext: fileName.slice(dot + 1) };
}

export function loaded_count_text(count: number): string {
  return count === 0 ? 'No files loaded' : `${plural(count, 'file')} loaded`;
}
