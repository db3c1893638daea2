// Where a long name shown on one line gives way: its start is cut first, so
// the end, which tells one file from the next, stays in view.

// How much of a long file name stays whole at its end: enough for an
// episode number, tags and the extension.
const KEPT_END = 16;

// The text in parts, the first to give way first: each part is cut (with an
// ellipsis) only once the parts before it are down to their ellipses. A
// path's folders come first; a file name longer than twice KEPT_END splits
// into its start and its last KEPT_END characters; a short name is one part.
export function cut_parts(text: string): string[] {
  const slash = Math.max(text.lastIndexOf('/'), text.lastIndexOf('\\'));
  const split = slash > 0 && slash < text.length - 1;
  const folders = split ? [text.slice(0, slash + 1)] : [];
  const name = [...(split ? text.slice(slash + 1) : text)];
  if (name.length <= 2 * KEPT_END) return [...folders, name.join('')];
  return [...folders, name.slice(0, -KEPT_END).join(''), name.slice(-KEPT_END).join('')];
}
