// How a long name shown on one line gives way: a path's folders first, then
// its file name in the middle, so the name's start and its end (the episode
// number, tags and extension that tell one file from the next) stay in view.
export interface CutName {
  // The folders with their last separator; empty for a bare name.
  folders: string;
  // The file name, or its first half when it is long enough to be cut in the middle.
  start: string;
  // The file name's second half; empty when the name stays whole.
  end: string;
}

// File names up to this many characters are cut, if at all, at their end.
const WHOLE_UP_TO = 24;

export function cut_name(text: string): CutName {
  const slash = Math.max(text.lastIndexOf('/'), text.lastIndexOf('\\'));
  const split = slash > 0 && slash < text.length - 1;
  const folders = split ? text.slice(0, slash + 1) : '';
  const name = [...(split ? text.slice(slash + 1) : text)];
  if (name.length <= WHOLE_UP_TO) return { folders, start: name.join(''), end: '' };
  const middle = Math.ceil(name.length / 2);
  return { folders, start: name.slice(0, middle).join(''), end: name.slice(middle).join('') };
}
