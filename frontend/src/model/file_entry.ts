// The loaded file's name as it is listed and guessed from.
import type { FileEntry } from './records';

// The name with its extension, or the name alone when there is none.
export function file_name(entry: FileEntry): string {
  return entry.ext ? `${entry.name}.${entry.ext}` : entry.name;
}
