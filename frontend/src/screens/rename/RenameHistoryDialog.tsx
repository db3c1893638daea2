// Rename History: the logged batches, newest first, each undone as a whole.
import { useLayoutEffect, useRef, useState, type ReactNode, type RefObject } from 'react';

import { Modal } from '../../components/Modal';
import { history_count_text, last_component, type HistoryBatch, type HistoryEntry } from '../../model/plan';

export interface RenameHistoryDialogProps {
  // None before the screen's first answer.
  history: readonly HistoryBatch[] | null;
  undoingId: string | null;
  onUndo: (batchId: string) => void;
  onClose: () => void;
}

const SUBTITLE =
  "Every completed batch is logged here so it can be undone. For a Move batch, undoing moves each file back to its original path — if something else now exists there, that one file is skipped rather than overwritten. For a Copy or Symlink batch, undoing just removes the copy/symlink that was created; the original file was never touched, so there's nothing to move back. The log keeps the most recent 50 operations.";

// A batch of up to this many entries renders them all; a longer one renders
// the entries in view and a margin around them, so a batch of thousands of
// files opens at once.
const RENDER_ALL = 200;
const MARGIN = 20;

interface View {
  top: number;
  height: number;
}

export function RenameHistoryDialog({ history, undoingId, onUndo, onClose }: RenameHistoryDialogProps) {
  const undoing = undoingId !== null;
  const close = () => {
    if (!undoing) onClose();
  };
  const list = useRef<HTMLDivElement>(null);
  const [view, setView] = useState<View>({ top: 0, height: 0 });
  const windowed = history?.some((batch) => batch.entries.length > RENDER_ALL) ?? false;

  useLayoutEffect(() => {
    const el = list.current;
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

  let body;
  if (history === null) body = <div className="modal-note">Loading…</div>;
  else if (history.length === 0)
    body = <div className="modal-note">No renames yet — this fills in after you use Rename.</div>;
  else
    body = (
      <div className="modal-plan-list history-batch-list" ref={list}>
        {history.map((batch) => (
          <div key={batch.id} className="history-batch">
            <div className="history-batch-header">
              <span className="history-batch-when">{new Date(batch.timestamp).toLocaleString()}</span>
              <span className="history-batch-count">{history_count_text(batch)}</span>
              <button
                type="button"
                className="action-button history-undo-button"
                disabled={undoing}
                onClick={() => onUndo(batch.id)}
              >
                {batch.id === undoingId ? 'Undoing…' : 'Undo'}
              </button>
            </div>
            <BatchEntries entries={batch.entries} view={view} list={list} />
          </div>
        ))}
      </div>
    );
  return (
    <Modal onClose={close} className="rename-history-dialog">
      <div className="modal-title">Rename History</div>
      <p className="modal-subtitle">{SUBTITLE}</p>
      {body}
      <div className="modal-actions">
        <button type="button" className="action-button" disabled={undoing} onClick={close}>
          Close
        </button>
      </div>
    </Modal>
  );
}

const entry_row = (entry: HistoryEntry, key: number) => (
  <div key={key} className="modal-plan-row">
    <span className="modal-plan-old" title={entry.newPath}>
      {last_component(entry.newPath)}
    </span>
    <span className="modal-plan-arrow">→</span>
    <span className="modal-plan-new" title={entry.source}>
      {last_component(entry.source)}
    </span>
  </div>
);

// One batch's entries. A long batch finds where it stands in the scrolled
// list and the height of its rows from what it has rendered.
function BatchEntries({
  entries,
  view,
  list,
}: {
  entries: readonly HistoryEntry[];
  view: View;
  list: RefObject<HTMLDivElement>;
}) {
  const box = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState({ offset: 0, pitch: 29 });
  const windowed = entries.length > RENDER_ALL;

  useLayoutEffect(() => {
    const el = box.current;
    const scroller = list.current;
    if (!windowed || !el || !scroller) return;
    const offset = el.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
    const row = el.querySelector<HTMLElement>('.modal-plan-row');
    setPlace((p) => {
      // Rows 2px apart; with none rendered the last measure stands.
      const pitch = row && row.offsetHeight > 0 ? row.offsetHeight + 2 : p.pitch;
      return p.offset === offset && p.pitch === pitch ? p : { offset, pitch };
    });
  });

  if (!windowed) return <div className="history-batch-entries">{entries.map(entry_row)}</div>;

  const { offset, pitch } = place;
  const first = Math.min(entries.length, Math.max(0, Math.floor((view.top - offset) / pitch) - MARGIN));
  const last = Math.max(first, Math.min(entries.length, Math.ceil((view.top + Math.max(view.height, 560) - offset) / pitch) + MARGIN));
  const shown: ReactNode[] = [];
  // The spacers stand in for the rows left out; the column's 2px gap after
  // each spacer makes up the pitch.
  if (first > 0) shown.push(<div key="above" style={{ height: first * pitch - 2, flex: 'none' }} />);
  for (let i = first; i < last; i++) shown.push(entry_row(entries[i], i));
  if (last < entries.length) shown.push(<div key="below" style={{ height: (entries.length - last) * pitch - 2, flex: 'none' }} />);
  return (
    <div className="history-batch-entries" ref={box}>
      {shown}
    </div>
  );
}
