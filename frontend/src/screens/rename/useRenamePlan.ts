// The Rename screen's renaming: the plan from the previews, Confirm Rename,
// carrying it out, the history and undo. The screen owns the list; this hook
// reads it and hands back the moves to follow.
import { useCallback, useRef, useState } from 'react';

import { useLatest } from '../../hooks/useLatest';
import type { MessageKind } from '../../hooks/useStatusLine';
import { useCommand } from '../../hooks/useCommand';
import { error_text } from '../../model/error_text';
import { after_paint } from '../../model/next_turn';
import {
  build_plan,
  count_outcomes,
  rename_moves,
  rename_status,
  undo_moves,
  undo_result_text,
  type ConflictPolicy,
  type HistoryBatch,
  type MoveTargets,
  type PlanSourceItem,
  type RenameAction,
  type RenamePlanRow,
  type RenameResult,
  type UndoResult,
} from '../../model/plan';
import type { ConfirmRenameDialogProps } from './ConfirmRenameDialog';
import type { RenameHistoryDialogProps } from './RenameHistoryDialog';

export type PlanStatus = (
  operation: 'plan' | 'rename' | 'history' | 'undo',
  text: string,
  clearAfterMs?: number,
  kind?: MessageKind,
) => void;

export interface RenamePlanHost {
  items: readonly PlanSourceItem[];
  previews: ReadonlyMap<string, string>;
  previewsCurrent: boolean;
  // Applies the moves to the list as it stands when the answer arrives.
  followMoves: (moves: ReadonlyMap<string, string>, targets: MoveTargets) => void;
  status: PlanStatus;
}

export interface RenamePlan {
  // The primary "Rename" button.
  rename: () => void;
  openHistory: () => void;
  confirm: ConfirmRenameDialogProps | null;
  history: RenameHistoryDialogProps | null;
}

export function useRenamePlan(host: RenamePlanHost): RenamePlan {
  const [plan, setPlan] = useState<{ rows: RenamePlanRow[]; excluded: number } | null>(null);
  const [action, setAction] = useState<RenameAction>('move');
  const [conflict, setConflict] = useState<ConflictPolicy>('skip');
  const [renaming, setRenaming] = useState(false);
  const [history, setHistory] = useState<HistoryBatch[] | null>(null);
  const [historyOpen, setHistoryOpen] = useState(false);
  const [undoingId, setUndoingId] = useState<string | null>(null);

  const cmd = useCommand();
  const hostRef = useLatest(host);
  // A rename's moves not yet applied to the list: a plan made meanwhile
  // would name files by paths they have left.
  const following = useRef(false);

  const rename = useCallback(() => {
    if (following.current) return;
    const { items, previews, previewsCurrent, status } = hostRef.current;
    const decision = build_plan(items, previews, previewsCurrent);
    if (decision.kind === 'status') status('plan', decision.text, decision.clearAfterMs);
    else setPlan({ rows: decision.rows, excluded: decision.excluded });
  }, [hostRef]);

  const execute = useCallback(() => {
    if (!plan || renaming || plan.rows.length === 0) return;
    const rows = plan.rows;
    const chosen = action;
    setRenaming(true);
    const sent = rows.map((row) => row.source);
    cmd
      .invoke<RenameResult[]>('execute_rename', {
        items: rows.map(({ source, newName }) => ({ source, newName })),
        action: chosen,
        conflict,
      })
      .then(
        (results) => {
          const list = Array.isArray(results) ? results : [];
          const shown = rename_status(chosen, sent, list);
          hostRef.current.status('rename', shown.text, shown.clearAfterMs);
          // The counts show first, with the dialog gone; the list, thousands
          // of rows to follow, changes in the frame after. A copy or a link
          // leaves the listed files where they are.
          if (chosen !== 'move' || !list.some((r) => r.outcome.status === 'renamed')) return;
          following.current = true;
          after_paint(() => {
            following.current = false;
            hostRef.current.followMoves(rename_moves(chosen, list), 'overwritten');
          });
        },
        (e) => hostRef.current.status('rename', `Rename failed: ${error_text(e)}`, 5000, 'failure'),
      )
      .finally(() => {
        setRenaming(false);
        setPlan(null);
      });
  }, [plan, renaming, action, conflict, cmd, hostRef]);

  // Only the newest listing counts: an earlier opening's answer may come last.
  const listHistory = useCallback(() => {
    cmd
      .next('history')
      .invoke<HistoryBatch[]>('list_rename_history')
      .then(
        (batches) => setHistory(Array.isArray(batches) ? batches : []),
        (e) => {
          setHistory([]);
          hostRef.current.status('history', `Couldn't load rename history: ${error_text(e)}`, undefined, 'failure');
        },
      );
  }, [cmd, hostRef]);

  const openHistory = useCallback(() => {
    setHistoryOpen(true);
    listHistory();
  }, [listHistory]);

  const undo = useCallback(
    (batchId: string) => {
      if (undoingId !== null || !history) return;
      const batch = history.find((b) => b.id === batchId);
      if (!batch) return;
      const sent = batch.entries.map((entry) => entry.newPath);
      setUndoingId(batchId);
      cmd
        .invoke<UndoResult[]>('undo_rename_batch', { batchId })
        .then(
          (results) => {
            const list = Array.isArray(results) ? results : [];
            hostRef.current.followMoves(undo_moves(list), 'untouched');
            setHistory((shown) => (shown ? shown.filter((b) => b.id !== batchId) : shown));
            hostRef.current.status('undo', undo_result_text(count_outcomes(sent, list, 'reverted')), 5000);
          },
          // The batch stays listed, as the store still holds it.
          (e) => hostRef.current.status('undo', `Undo failed: ${error_text(e)}`, 5000, 'failure'),
        )
        .finally(() => setUndoingId(null));
    },
    [undoingId, history, cmd, hostRef],
  );

  const excludeRow = useCallback((id: string) => {
    setPlan((p) => (p ? { ...p, rows: p.rows.filter((row) => row.id !== id) } : p));
  }, []);

  return {
    rename,
    openHistory,
    confirm: plan && {
      rows: plan.rows,
      excluded: plan.excluded,
      action,
      conflict,
      renaming,
      onAction: setAction,
      onConflict: setConflict,
      onExclude: excludeRow,
      onConfirm: execute,
      onCancel: () => setPlan(null),
    },
    history: historyOpen ? { history, undoingId, onUndo: undo, onClose: () => setHistoryOpen(false) } : null,
  };
}
