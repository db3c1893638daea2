// The row a list box's key moves the selection to, as a list box does:
// `selected` is the selected row's index (-1 for none), `page` the rows in
// view. Null for a key the list leaves alone.
export function list_key_target(key: string, selected: number, count: number, page: number): number | null {
  if (count === 0) return null;
  const last = count - 1;
  const from = selected < 0 || selected > last ? null : selected;
  switch (key) {
    case 'ArrowDown':
      return from === null ? 0 : Math.min(last, from + 1);
    case 'ArrowUp':
      return from === null ? 0 : Math.max(0, from - 1);
    case 'PageDown':
      return from === null ? 0 : Math.min(last, from + page);
    case 'PageUp':
      return from === null ? 0 : Math.max(0, from - page);
    case 'Home':
      return 0;
    case 'End':
      return last;
    default:
      return null;
  }
}
