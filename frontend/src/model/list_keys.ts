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

// Where a list box scrolls so that row `index` is wholly in view, by the
// fixed row pitch alone, so it holds for a row a windowed column has not
// drawn yet: rows are `pitch` apart with `gap` after each, below and above a
// `padding`; the view is `height` high and scrolled to `top`. Null when the
// row is in view already.
export function scroll_to_show(
  index: number,
  view: { top: number; height: number },
  rows: { pitch: number; gap: number; padding: number },
): number | null {
  const { pitch, gap, padding } = rows;
  const top = index * pitch;
  const bottom = top + pitch - gap + 2 * padding;
  if (top < view.top) return top;
  if (bottom > view.top + view.height) return bottom - view.height;
  return null;
}
