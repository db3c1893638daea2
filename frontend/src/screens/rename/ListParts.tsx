// The pieces of the Rename screen's two cards: the card frame, its rows, its
// icon buttons and the Load Files menu.
import {
  forwardRef,
  memo,
  useEffect,
  useId,
  useLayoutEffect,
  useRef,
  useState,
  type ComponentType,
  type KeyboardEvent,
  type MouseEvent as ReactMouseEvent,
  type ReactNode,
} from 'react';

import { WindowedRows } from '../../components/WindowedRows';
import { LoadIcon } from '../../components/icons';
import { list_key_target, scroll_to_show } from '../../model/list_keys';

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
  onClick: (e: ReactMouseEvent<HTMLButtonElement>) => void;
  disabled?: boolean;
  className?: string;
}

export const ListIconButton = forwardRef<HTMLButtonElement, ListIconButtonProps>(function ListIconButton(
  { label, icon: Icon, onClick, disabled = false, className },
  ref,
) {
  return (
    <button
      ref={ref}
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
});

export const ListButtonGap = () => <div className="list-button-gap" />;

export function LoadMenu({ onFiles, onFolder }: { onFiles: () => void; onFolder: () => void }) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const opener = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (!open) return;
    const outside = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', outside);
    return () => document.removeEventListener('mousedown', outside);
  }, [open]);
  // The chosen item goes with the pop-up: the keyboard goes back to the
  // menu's button.
  const choose = (then: () => void) => () => {
    if (box.current?.contains(document.activeElement)) opener.current?.focus();
    setOpen(false);
    then();
  };
  return (
    <div className="load-menu" ref={box}>
      <ListIconButton ref={opener} label="Load Files" icon={LoadIcon} onClick={() => setOpen((o) => !o)} />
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

export const ListRow = memo(function ListRow({
  id,
  text,
  badge,
  selected,
  muted,
  optionId,
  onSelect,
}: RowView & { optionId: string; onSelect: (id: string) => void }) {
  const classes = ['list-row', selected && 'selected', muted && 'muted'].filter(Boolean).join(' ');
  return (
    <div
      className={classes}
      id={optionId}
      role="option"
      aria-selected={selected}
      data-id={id}
      onClick={() => onSelect(id)}
    >
      <span className="list-row-text">{text}</span>
      {badge !== '' && <span className="list-row-badge">{badge}</span>}
    </div>
  );
});

// Rows are 32px high with 2px between them.
const PITCH = 34;
const GAP = 2;
// Up to this many rows are all rendered.
const RENDER_ALL = 300;

interface RowListProps {
  // The card's title, which names the list box.
  label: string;
  count: number;
  row: (index: number) => RowView;
  // The selected row's index, -1 for none.
  selected: number;
  onSelect: (id: string) => void;
  emptyHint: string;
}

// The body's padding above the first row and below the last.
const padding_of = (body: HTMLElement) => parseFloat(getComputedStyle(body).paddingTop) || 0;

export function RowList({ label, count, row, selected, onSelect, emptyHint }: RowListProps) {
  const optionPrefix = useId();
  const body = useRef<HTMLDivElement>(null);
  // The selection is shared by both cards: whichever card or key moved it,
  // each list scrolls to keep it in view, also to a row the windowed column
  // has not rendered yet.
  useLayoutEffect(() => {
    const el = body.current;
    if (!el || selected < 0) return;
    const to = scroll_to_show(
      selected,
      { top: el.scrollTop, height: el.clientHeight },
      { pitch: PITCH, gap: GAP, padding: padding_of(el) },
    );
    if (to !== null) el.scrollTop = to;
  }, [selected, count]);

  if (count === 0)
    return (
      <div className="list-card-body">
        <div className="list-empty-hint">{emptyHint}</div>
      </div>
    );

  // As a list box: the arrow keys, Home/End and Page Up/Down move the
  // selection (and so the scroll, above).
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.ctrlKey || e.altKey || e.metaKey) return;
    const el = e.currentTarget;
    const page = Math.max(1, Math.floor((el.clientHeight - 2 * padding_of(el) + GAP) / PITCH));
    const to = list_key_target(e.key, selected, count, page);
    if (to === null) return;
    e.preventDefault();
    onSelect(row(to).id);
  };

  return (
    <WindowedRows
      className="list-card-body"
      count={count}
      pitch={PITCH}
      gap={GAP}
      renderAll={RENDER_ALL}
      minView={600}
      columnRef={body}
      box={{
        role: 'listbox',
        tabIndex: 0,
        'aria-label': label,
        'aria-activedescendant': selected >= 0 ? `${optionPrefix}-${selected}` : undefined,
        onKeyDown,
      }}
      row={(i) => {
        const r = row(i);
        return <ListRow key={r.id} {...r} optionId={`${optionPrefix}-${i}`} onSelect={onSelect} />;
      }}
    />
  );
}
