// Where a long name shown on one line gives way: its start is cut first, so
// the end, which tells one file from the next, stays in view.

// How much of a name without a folder stays whole at its end: enough for an
// episode number, tags and the extension.
const KEPT_END = 16;

// The text as [head, tail]: the head may be cut with an ellipsis, the tail
// only once the head is down to its ellipsis. A path keeps its last
// component (the file name) as the tail; a long bare name its last
// characters; a short name is all head.
export function cut_parts(text: string): [string, string] {
  const slash = Math.max(text.lastIndexOf('/'), text.lastIndexOf('\\'));
  if (slash > 0 && slash < text.length - 1) return [text.slice(0, slash + 1), text.slice(slash + 1)];
  const chars = [...text];
  if (chars.length <= 2 * KEPT_END) return [text, ''];
  return [chars.slice(0, -KEPT_END).join(''), chars.slice(-KEPT_END).join('')];
}
