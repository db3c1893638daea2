// Confirm Rename: the plan with its action and conflict choices, carried out
// by the primary button. Nothing in it can change while the rename runs.
import { useEffect, useRef, type KeyboardEvent } from 'react';

import { WindowedRows } from '../../components/WindowedRows';
import { CrossIcon } from '../../components/icons';
import { Modal } from '../../components/Modal';
import { useFocusReturn } from '../../hooks/useFocusReturn';
import { SegmentedControl } from '../../components/SegmentedControl';
import {
  ACTION_LABELS,
  CONFLICT_LABELS,
  CONFLICT_POLICIES,
  RENAME_ACTIONS,
  confirm_button_label,
  confirm_subtitle,
  type ConflictPolicy,
  type RenameAction,
  type RenamePlanRow,
} from '../../model/plan';
import { cut_name } from '../../model/cut_text';

const ACTION_OPTIONS = RENAME_ACTIONS.map((value) => ({ value, label: ACTION_LABELS[value].button }));
const CONFLICT_OPTIONS = CONFLICT_POLICIES.map((value) => ({
  value,
  label: CONFLICT_LABELS[value].button,
  danger: value === 'override',
}));

export interface ConfirmRenameDialogProps {
  rows: readonly RenamePlanRow[];
  excluded: number;
  action: RenameAction;
  conflict: ConflictPolicy;
  renaming: boolean;
  onAction: (action: RenameAction) => void;
  onConflict: (conflict: ConflictPolicy) => void;
  onExclude: (id: string) => void;
  onConfirm: () => void;
  onCancel: () => void;
}

export function ConfirmRenameDialog(props: ConfirmRenameDialogProps) {
  const { rows, excluded, action, conflict, renaming } = props;
  const close = () => {
    if (!renaming) props.onCancel();
  };
  // The primary button is the dialog's default: it holds the focus when the
  // dialog opens, so Enter carries out the reviewed plan and Tab goes on
  // round the dialog from there.
  const primary = useRef<HTMLButtonElement>(null);
  useEffect(() => primary.current?.focus(), []);
  // A held Enter (the one that opened the dialog, repeating) presses nothing.
  const ignoreRepeat = (e: KeyboardEvent) => {
    if (e.repeat && (e.key === 'Enter' || e.key === ' ')) e.preventDefault();
  };
  return (
    <Modal onClose={close} className="confirm-rename-dialog">
      <div className="modal-title">Confirm Rename</div>
      <SegmentedControl
        label="What to do with these files"
        options={ACTION_OPTIONS}
        value={action}
        onChange={props.onAction}
        disabled={renaming}
      />
      <label className="modal-field-label">On conflict</label>
      <SegmentedControl
        label="What to do when the computed name already exists"
        options={CONFLICT_OPTIONS}
        value={conflict}
        onChange={props.onConflict}
        disabled={renaming}
      />
      <p className="modal-subtitle">{confirm_subtitle(action, rows, excluded)}</p>
      <PlanList rows={rows} renaming={renaming} onExclude={props.onExclude} />
      <div className={conflict === 'override' ? 'modal-note modal-note-danger' : 'modal-note'}>
        {CONFLICT_LABELS[conflict].description}
      </div>
      <div className="modal-actions">
        <button type="button" className="action-button" disabled={renaming} onClick={close}>
          Cancel
        </button>
        <button
          ref={primary}
          type="button"
          className="action-button primary"
          disabled={renaming || rows.length === 0}
          onKeyDown={ignoreRepeat}
          onClick={props.onConfirm}
        >
          {confirm_button_label(action, rows.length, renaming)}
        </button>
      </div>
    </Modal>
  );
}

// A plan row is 34px high (the 22px exclude button and 6px padding above and
// below) with 2px between rows.
const PITCH = 36;
// Up to this many rows are all rendered.
const RENDER_ALL = 200;

function PlanList({
  rows,
  renaming,
  onExclude,
}: {
  rows: readonly RenamePlanRow[];
  renaming: boolean;
  onExclude: (id: string) => void;
}) {
  // An excluded row takes its ✕ with it: the focus goes to the ✕ of the row
  // after it (or before it), or to Cancel once no row is left.
  const holdFocus = useFocusReturn();
  const successor = (at: number) => () => {
    const next = rows[at + 1] ?? rows[at - 1];
    const remove =
      next && [...document.querySelectorAll<HTMLElement>('.modal-plan-remove')].find((b) => b.dataset.row === next.id);
    return remove ?? document.querySelector<HTMLElement>('.confirm-rename-dialog .modal-actions .action-button');
  };
  if (rows.length === 0)
    return (
      <div className="modal-plan-list">
        <div className="list-empty-hint">Every file was excluded — nothing left to rename.</div>
      </div>
    );

  return (
    <WindowedRows
      className="modal-plan-list"
      count={rows.length}
      pitch={PITCH}
      gap={2}
      renderAll={RENDER_ALL}
      minView={560}
      row={(i) => {
        const row = rows[i];
        return (
          <div key={row.id} className="modal-plan-row">
            <CutName className="modal-plan-old" text={row.currentName} />
            <span className="modal-plan-arrow">→</span>
            <CutName className="modal-plan-new" text={row.newName} />
            <button
              type="button"
              className="modal-plan-remove"
              title="Exclude this file from the rename"
              disabled={renaming}
              data-row={row.id}
              onClick={(e) => {
                holdFocus(e.currentTarget, successor(i));
                onExclude(row.id);
              }}
            >
              <CrossIcon />
            </button>
          </div>
        );
      }}
    />
  );
}

// A name on one line that, when too long, gives way at its folders first,
// then in the middle of its file name; the full text is the tooltip. The end
// half is laid out from its right edge, so it loses its start, not its end.
function CutName({ className, text }: { className: string; text: string }) {
  const { folders, start, end } = cut_name(text);
  return (
    <span className={`${className} modal-plan-cut`} title={text}>
      {folders !== '' && <span className="modal-plan-cut-folders">{folders}</span>}
      <span className="modal-plan-cut-start">{start}</span>
      {end !== '' && (
        <span className="modal-plan-cut-end">
          <bdi>{end}</bdi>
        </span>
      )}
    </span>
  );
}
