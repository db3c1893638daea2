// A loaded input file as the program answers it.

export interface FileEntry {
  path: string;
  name: string;
  ext: string;
}

// The name with its extension, as the file is listed and guessed from.
export function file_name(entry: FileEntry): string {
  return entry.ext ? `${entry.name}.${entry.ext}` : entry.name;
}
