// Confirm Rename: the plan with its action and conflict choices, carried out
// by the primary button. Nothing in it can change while the rename runs.
import { useLayoutEffect, useRef, useState, type ReactNode } from 'react';

import { CrossIcon } from '../../components/icons';
import { Modal } from '../../components/Modal';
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
          type="button"
          className="action-button primary"
          disabled={renaming || rows.length === 0}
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
// Up to this many rows are all rendered; a longer plan renders the rows in
// view and a margin around them, so opening it or dropping a row costs a few
// dozen rows instead of thousands.
const RENDER_ALL = 200;
const MARGIN = 20;

function PlanList({
  rows,
  renaming,
  onExclude,
}: {
  rows: readonly RenamePlanRow[];
  renaming: boolean;
  onExclude: (id: string) => void;
}) {
  const list = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ top: 0, height: 0 });
  const windowed = rows.length > RENDER_ALL;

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

  if (rows.length === 0)
    return (
      <div className="modal-plan-list">
        <div className="list-empty-hint">Every file was excluded — nothing left to rename.</div>
      </div>
    );

  let first = 0;
  let last = rows.length;
  if (windowed) {
    first = Math.max(0, Math.floor(view.top / PITCH) - MARGIN);
    last = Math.min(rows.length, Math.ceil((view.top + Math.max(view.height, 560)) / PITCH) + MARGIN);
  }
  const shown: ReactNode[] = [];
  // The spacers stand in for the rows left out; the column's 2px gap after
  // each spacer makes up the pitch.
  if (first > 0) shown.push(<div key="above" style={{ height: first * PITCH - 2, flex: 'none' }} />);
  for (let i = first; i < last; i++) {
    const row = rows[i];
    shown.push(
      <div key={row.id} className="modal-plan-row">
        <span className="modal-plan-old" title={row.currentName}>
          {row.currentName}
        </span>
        <span className="modal-plan-arrow">→</span>
        <span className="modal-plan-new" title={row.newName}>
          {row.newName}
        </span>
        <button
          type="button"
          className="modal-plan-remove"
          title="Exclude this file from the rename"
          disabled={renaming}
          onClick={() => onExclude(row.id)}
        >
          <CrossIcon />
        </button>
      </div>,
    );
  }
  if (last < rows.length) shown.push(<div key="below" style={{ height: (rows.length - last) * PITCH - 2, flex: 'none' }} />);
  return (
    <div className="modal-plan-list" ref={list}>
      {shown}
    </div>
  );
}
