// Rename History: the logged batches, newest first, each undone as a whole.
import { DialogMessage } from '../../components/DialogMessage';
import { Modal } from '../../components/Modal';
import { WindowedRows } from '../../components/WindowedRows';
import { useFocusReturn } from '../../hooks/useFocusReturn';
import { last_component } from '../../model/files';
import { history_count_text, type HistoryBatch, type HistoryEntry } from '../../model/plan';

const HISTORY_OPERATIONS = ['history', 'undo'];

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
// the entries in view, so a batch of thousands of files opens at once.
const RENDER_ALL = 200;
// A row's 26px (its style holds it whatever the font) and the column's 2px gap.
const PITCH = 28;

export function RenameHistoryDialog({ history, undoingId, onUndo, onClose }: RenameHistoryDialogProps) {
  const undoing = undoingId !== null;
  const close = () => {
    if (!undoing) onClose();
  };
  // The Undo buttons are disabled while one runs, and an undone batch leaves
  // the list: the focus comes back to the pressed Undo, or goes to the one
  // now in its place (the last one, or Close, when there is none).
  const holdFocus = useFocusReturn();
  const undoFrom = (at: number) => () => {
    const buttons = document.querySelectorAll<HTMLElement>('.rename-history-dialog .history-undo-button');
    return (
      buttons[Math.min(at, buttons.length - 1)] ??
      document.querySelector<HTMLElement>('.rename-history-dialog .modal-actions .action-button')
    );
  };

  let body;
  if (history === null) body = <div className="modal-note">Loading…</div>;
  else if (history.length === 0)
    body = <div className="modal-note">No renames yet — this fills in after you use Rename.</div>;
  else
    body = (
      <div className="modal-plan-list history-batch-list">
        {history.map((batch, at) => (
          <div key={batch.id} className="history-batch">
            <div className="history-batch-header">
              <span className="history-batch-when">{new Date(batch.timestamp).toLocaleString()}</span>
              <span className="history-batch-count">{history_count_text(batch)}</span>
              <button
                type="button"
                className="action-button history-undo-button"
                disabled={undoing}
                onClick={(e) => {
                  holdFocus(e.currentTarget, undoFrom(at));
                  onUndo(batch.id);
                }}
              >
                {batch.id === undoingId ? 'Undoing…' : 'Undo'}
              </button>
            </div>
            <WindowedRows
              className="history-batch-entries"
              count={batch.entries.length}
              pitch={PITCH}
              gap={2}
              renderAll={RENDER_ALL}
              minView={560}
              row={(i) => entry_row(batch.entries[i], i)}
              scroller=".history-batch-list"
            />
          </div>
        ))}
      </div>
    );
  return (
    <Modal onClose={close} className="rename-history-dialog">
      <div className="modal-title">Rename History</div>
      <p className="modal-subtitle">{SUBTITLE}</p>
      {body}
      <DialogMessage operations={HISTORY_OPERATIONS} />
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
