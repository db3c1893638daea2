// A column of equally high rows that, past a length, renders only the rows in
// view and a margin around them, so a change re-renders a few dozen rows
// instead of thousands. Up to the length every row is rendered.
import { useLayoutEffect, useRef, useState, type HTMLAttributes, type ReactNode, type RefObject } from 'react';
import { flushSync } from 'react-dom';

const MARGIN = 20;

interface WindowedRowsProps {
  className: string;
  count: number;
  // One row's height plus the column's gap, and the gap itself.
  pitch: number;
  gap: number;
  // Lists up to this long render every row.
  renderAll: number;
  // The height assumed in view before the scroller has one (and in tests).
  minView: number;
  row: (index: number) => ReactNode;
  // Selects the ancestor that scrolls, when the column itself does not.
  scroller?: string;
  // Further attributes of the column (a list box's role, focus and keys).
  box?: HTMLAttributes<HTMLDivElement>;
  // Given the column's element, for an owner that scrolls it.
  columnRef?: RefObject<HTMLDivElement>;
}

export function WindowedRows({
  className,
  count,
  pitch,
  gap,
  renderAll,
  minView,
  row,
  scroller,
  box,
  columnRef,
}: WindowedRowsProps) {
  const own = useRef<HTMLDivElement>(null);
  const column = columnRef ?? own;
  // top: how far the scroller's view starts below the first row.
  const [view, setView] = useState({ top: 0, height: 0 });
  const windowed = count > renderAll;

  useLayoutEffect(() => {
    const el = column.current;
    if (!el || !windowed) return;
    const sc: HTMLElement = (scroller !== undefined ? el.closest<HTMLElement>(scroller) : null) ?? el;
    const measure = () => {
      const offset = sc === el ? 0 : el.getBoundingClientRect().top - sc.getBoundingClientRect().top + sc.scrollTop;
      setView({ top: sc.scrollTop - offset, height: sc.clientHeight });
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(sc);
    // Rendered within the scroll event, so the frame that shows the new
    // scroll position already holds its rows: a render scheduled for later
    // can miss that frame and show the blank spacer for a frame or two.
    const scrolled = () => flushSync(measure);
    sc.addEventListener('scroll', scrolled, { passive: true });
    return () => {
      observer.disconnect();
      sc.removeEventListener('scroll', scrolled);
    };
  }, [windowed, scroller, column]);

  let first = 0;
  let last = count;
  if (windowed) {
    const top = Math.max(0, view.top);
    first = Math.min(count, Math.max(0, Math.floor(top / pitch) - MARGIN));
    last = Math.min(count, Math.ceil((top + Math.max(view.height, minView)) / pitch) + MARGIN);
  }
  const rows: ReactNode[] = [];
  // The spacers stand in for the rows left out; the column's gap after each
  // spacer makes up the pitch.
  if (first > 0) rows.push(<div key="above" style={{ height: first * pitch - gap, flex: 'none' }} />);
  for (let i = first; i < last; i++) rows.push(row(i));
  if (last < count) rows.push(<div key="below" style={{ height: (count - last) * pitch - gap, flex: 'none' }} />);
  return (
    <div {...box} className={className} ref={column}>
      {rows}
    </div>
  );
}
