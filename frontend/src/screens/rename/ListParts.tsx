// The pieces of the Rename screen's two cards: the card frame, its rows, its
// icon buttons and the Load Files menu.
import { memo, useEffect, useLayoutEffect, useRef, useState, type ComponentType, type ReactNode } from 'react';

import { LoadIcon } from '../../components/icons';

export function ListCard({ title, body, buttons }: { title: string; body: ReactNode; buttons: ReactNode }) {
  return (
    <div className="list-card">
      <div className="list-card-title">{title}</div>
      {body}
      <div className="list-button-row">{buttons}</div>
    </div>
  );
}

interface ListIconButtonProps {
  label: string;
  icon: ComponentType<{ size?: number }>;
  onClick: () => void;
  disabled?: boolean;
  className?: string;
}

export function ListIconButton({ label, icon: Icon, onClick, disabled = false, className }: ListIconButtonProps) {
  return (
    <button
      type="button"
      className={className ? `list-icon-button ${className}` : 'list-icon-button'}
      title={label}
      aria-label={label}
      disabled={disabled}
      onClick={onClick}
    >
      <Icon />
    </button>
  );
}

export const ListButtonGap = () => <div className="list-button-gap" />;

export function LoadMenu({ onFiles, onFolder }: { onFiles: () => void; onFolder: () => void }) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const outside = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', outside);
    return () => document.removeEventListener('mousedown', outside);
  }, [open]);
  const choose = (then: () => void) => () => {
    setOpen(false);
    then();
  };
  return (
    <div className="load-menu" ref={box}>
      <ListIconButton label="Load Files" icon={LoadIcon} onClick={() => setOpen((o) => !o)} />
      {open && (
        <div className="load-menu-popup">
          <button type="button" onClick={choose(onFiles)}>
            Select Files…
          </button>
          <button type="button" onClick={choose(onFolder)}>
            Select Folder…
          </button>
        </div>
      )}
    </div>
  );
}

export interface RowView {
  id: string;
  text: string;
  badge: string;
  selected: boolean;
  muted: boolean;
}

export const ListRow = memo(function ListRow({ id, text, badge, selected, muted, onSelect }: RowView & { onSelect: (id: string) => void }) {
  const classes = ['list-row', selected && 'selected', muted && 'muted'].filter(Boolean).join(' ');
  return (
    <div className={classes} data-id={id} onClick={() => onSelect(id)}>
      <span className="list-row-text">{text}</span>
      {badge !== '' && <span className="list-row-badge">{badge}</span>}
    </div>
  );
});

// Rows are 32px high with 2px between them.
const PITCH = 34;
// Up to this many rows are all rendered; longer lists render the rows in
// view and a margin around them, so a keystroke re-renders a few dozen rows
// instead of thousands.
const RENDER_ALL = 300;
const MARGIN = 20;

interface RowListProps {
  count: number;
  row: (index: number) => RowView;
  onSelect: (id: string) => void;
  emptyHint: string;
}

export function RowList({ count, row, onSelect, emptyHint }: RowListProps) {
  const body = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ top: 0, height: 0 });
  const windowed = count > RENDER_ALL;

  useLayoutEffect(() => {
    const el = body.current;
    if (!el || !windowed) return;
    const measure = () => setView({ top: el.scrollTop, height: el.clientHeight });
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    el.addEventListener('scroll', measure, { passive: true });
    return () => {
      observer.disconnect();
      el.removeEventListener('scroll', measure);
    };
  }, [windowed]);

  if (count === 0)
    return (
      <div className="list-card-body">
        <div className="list-empty-hint">{emptyHint}</div>
      </div>
    );

  let first = 0;
  let last = count;
  if (windowed) {
    first = Math.max(0, Math.floor(view.top / PITCH) - MARGIN);
    last = Math.min(count, Math.ceil((view.top + Math.max(view.height, 600)) / PITCH) + MARGIN);
  }
  const rows: ReactNode[] = [];
  // The spacers stand in for the rows left out; the column's 2px gap after
  // each spacer makes up the pitch.
  if (first > 0) rows.push(<div key="above" style={{ height: first * PITCH - 2, flex: 'none' }} />);
  for (let i = first; i < last; i++) {
    const r = row(i);
    rows.push(<ListRow key={r.id} {...r} onSelect={onSelect} />);
  }
  if (last < count) rows.push(<div key="below" style={{ height: (count - last) * PITCH - 2, flex: 'none' }} />);
  return (
    <div className="list-card-body" ref={body}>
      {rows}
    </div>
  );
}
