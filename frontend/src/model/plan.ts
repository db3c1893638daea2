// The Rename screen's plan and what follows it: the rows built from the
// previews, the Confirm Rename texts, the counts of a rename or an undo and
// the list following the files that moved.
import { last_component, split_file_name } from './files';
import { plural, plural_ending } from './plural';

export type RenameAction = 'move' | 'copy' | 'symlink';
export type ConflictPolicy = 'skip' | 'autoNumber' | 'override';

export interface ActionLabels {
  button: string;
  verb: string;
  pastTense: string;
  progressive: string;
}

export const RENAME_ACTIONS: readonly RenameAction[] = ['move', 'copy', 'symlink'];
export const ACTION_LABELS: Record<RenameAction, ActionLabels> = {
  move: { button: 'Rename', verb: 'rename', pastTense: 'Renamed', progressive: 'Renaming…' },
  copy: { button: 'Copy', verb: 'copy', pastTense: 'Copied', progressive: 'Copying…' },
  symlink: {
    button: 'Symlink',
    verb: 'create symlinks for',
    pastTense: 'Symlinked',
    progressive: 'Creating symlinks…',
  },
};

export const CONFLICT_POLICIES: readonly ConflictPolicy[] = ['skip', 'autoNumber', 'override'];
export const CONFLICT_LABELS: Record<ConflictPolicy, { button: string; description: string }> = {
  skip: {
    button: 'Skip',
    description: 'If a computed name already exists on disk, that file is left alone and skipped.',
  },
  autoNumber: {
    button: 'Auto-number',
    description:
      'If a computed name already exists on disk, the new one is saved alongside it as "Name (1).ext" instead (counting up until a free name is found).',
  },
  override: {
    button: 'Override',
    description:
      "If a computed name already exists on disk, it's replaced outright. This can't be undone — undoing this batch later can restore the source file, but not whatever got overwritten.",
  },
};

// What the plan reads of a list item.
export interface PlanSourceItem {
  id: string;
  originalName: string;
  isSample: boolean;
}

export interface RenamePlanRow {
  id: string;
  source: string;
  currentName: string;
  newName: string;
}

export type PlanDecision =
  { kind: 'status'; text: string; clearAfterMs: number } | { kind: 'plan'; rows: RenamePlanRow[]; excluded: number };

export const NO_REAL_FILES = 'Load some real files first — Rename needs files on disk to work with.';
export const NO_VALID_PREVIEW =
  "Nothing to rename yet — the naming scheme couldn't be computed for those files (check the naming scheme for errors).";
export const NAMES_ALREADY_MATCH = 'Nothing to rename — the computed names already match the current filenames.';

// The plan for the items in list order. `previews` maps an item's id to its
// preview (extension included); `previewsCurrent` says whether they were
// rendered from the schemes the fields hold now. Previews of an earlier
// scheme (the field holds an error, or the run for the new text has not
// answered) must never reach the disk, so then nothing is planned.
export function build_plan(
  items: readonly PlanSourceItem[],
  previews: ReadonlyMap<string, string>,
  previewsCurrent: boolean,
): PlanDecision {
  const real = items.filter((item) => !item.isSample);
  if (real.length === 0) return { kind: 'status', text: NO_REAL_FILES, clearAfterMs: 3200 };
  if (!previewsCurrent) return { kind: 'status', text: NO_VALID_PREVIEW, clearAfterMs: 4000 };

  const rows: RenamePlanRow[] = [];
  let excluded = 0;
  for (const item of real) {
    const preview = previews.get(item.id);
    if (preview === undefined) excluded += 1;
    else if (preview !== item.originalName)
      rows.push({ id: item.id, source: item.id, currentName: item.originalName, newName: preview });
  }
  if (rows.length === 0)
    return { kind: 'status', text: excluded > 0 ? NO_VALID_PREVIEW : NAMES_ALREADY_MATCH, clearAfterMs: 4000 };
  return { kind: 'plan', rows, excluded };
}

export function confirm_subtitle(action: RenameAction, rows: readonly RenamePlanRow[], excluded: number): string {
  const { verb } = ACTION_LABELS[action];
  let text =
    `This will ${verb} ${plural(rows.length, 'file')} on disk right now. Review the list below before continuing — ` +
    'use the ✕ on any row to drop just that file from this batch, or undo the whole batch afterward from the History panel.';
  if (action !== 'move')
    text += ' The original file is left exactly where it is; only the new copy/symlink is created.';
  if (excluded > 0) text += ` (${excluded} other file${plural_ending(excluded)} excluded: no valid preview.)`;
  if (rows.some((row) => row.newName.includes('/')))
    text += ` Some of these also ${action === 'move' ? 'move' : 'place'} the file into a new subfolder — any missing folders are created automatically.`;
  return text;
}

export function confirm_button_label(action: RenameAction, rowCount: number, renaming: boolean): string {
  const labels = ACTION_LABELS[action];
  return renaming ? labels.progressive : `${labels.button} ${rowCount} File${plural_ending(rowCount)}`;
}

// The answer records of the rename and the undo.
export type RenameOutcome =
  | { status: 'renamed'; newPath: string }
  | { status: 'unchanged' }
  | { status: 'skippedConflict'; existingPath: string }
  | { status: 'failed'; error: string };
export interface RenameResult {
  source: string;
  outcome: RenameOutcome;
  // On a renamed result when the batch could not be recorded: why.
  historyError?: string;
  // On a renamed result when the batch waits to be recorded until the history is free: why.
  historyPending?: string;
  // On a renamed result when a volume lost a write as the renames were flushed to it: why.
  flushError?: string;
}

export type UndoOutcome =
  | { status: 'reverted'; restoredPath: string }
  | { status: 'skippedConflict'; existingPath: string }
  | { status: 'failed'; error: string };
export interface UndoResult {
  source: string;
  outcome: UndoOutcome;
}

export interface HistoryEntry {
  source: string;
  newPath: string;
}
export interface HistoryBatch {
  id: string;
  timestamp: number;
  action: RenameAction;
  entries: HistoryEntry[];
}

export interface OutcomeCounts {
  done: number;
  skipped: number;
  failed: number;
}

interface AnyResult {
  source: string;
  outcome: { status: string };
}

// Counts the answer to `sent` (the sources sent, in order). A job that ends
// without a result answers with fewer rows than were sent; a source with no
// row of its own was not done, so it counts as failed rather than vanishing
// from the summary.
export function count_outcomes(
  sent: readonly string[],
  results: readonly AnyResult[],
  doneStatus: string,
): OutcomeCounts {
  const counts: OutcomeCounts = { done: 0, skipped: 0, failed: 0 };
  for (const { outcome } of results) {
    if (outcome.status === doneStatus) counts.done += 1;
    else if (outcome.status === 'skippedConflict') counts.skipped += 1;
    else if (outcome.status === 'failed') counts.failed += 1;
  }
  // A whole answer has a row for each source, in the order sent: thousands
  // of sources then need no set to be looked up in.
  if (results.length === sent.length && results.every((r, at) => r.source === sent[at])) return counts;
  const answered = new Set(results.map((r) => r.source));
  counts.failed += sent.filter((source) => !answered.has(source)).length;
  return counts;
}

export function rename_result_text(action: RenameAction, counts: OutcomeCounts): string {
  let text = `${ACTION_LABELS[action].pastTense} ${plural(counts.done, 'file')}`;
  if (counts.skipped > 0) text += `, ${counts.skipped} skipped (name already exists)`;
  if (counts.failed > 0) text += `, ${counts.failed} failed`;
  return `${text}.`;
}

// The status after a rename: the counts, and when the batch is not recorded
// yet, that it will be once the history is free, or that it cannot be
// undone, and why; that stays until the next message, the counts alone clear
// after 5 s.
export function rename_status(
  action: RenameAction,
  sent: readonly string[],
  results: readonly RenameResult[],
): { text: string; clearAfterMs?: number } {
  let text = rename_result_text(action, count_outcomes(sent, results, 'renamed'));
  // A lost flush means a power cut may still undo some of the renames: never
  // a status that clears by itself.
  const unflushed = results.find((r) => r.outcome.status === 'renamed' && typeof r.flushError === 'string');
  if (unflushed) text += ` Some of these changes may not be on the disk yet: ${unflushed.flushError}`;
  const pending = results.find((r) => r.outcome.status === 'renamed' && typeof r.historyPending === 'string');
  if (pending) {
    return {
      text: `${text} The rename history isn't free right now; this batch will be recorded for Undo once it is: ${pending.historyPending}`,
    };
  }
  const unsaved = results.find((r) => r.outcome.status === 'renamed' && typeof r.historyError === 'string');
  if (!unsaved) return unflushed ? { text } : { text, clearAfterMs: 5000 };
  return {
    text: `${text} The rename history could not be saved, so this batch can't be undone: ${unsaved.historyError}`,
  };
}

export function undo_result_text(counts: OutcomeCounts): string {
  let text = `Reverted ${plural(counts.done, 'file')}`;
  if (counts.skipped > 0) text += `, ${counts.skipped} skipped (something else is there now)`;
  if (counts.failed > 0) text += `, ${counts.failed} failed`;
  return `${text}.`;
}

// The moves an answer reports, from the path a file had to the path it has.
export function rename_moves(action: RenameAction, results: readonly RenameResult[]): Map<string, string> {
  const moves = new Map<string, string>();
  if (action !== 'move') return moves; // a copy or a link leaves the listed file where it is
  for (const { source, outcome } of results) if (outcome.status === 'renamed') moves.set(source, outcome.newPath);
  return moves;
}

export function undo_moves(results: readonly UndoResult[]): Map<string, string> {
  const moves = new Map<string, string>();
  for (const { source, outcome } of results) if (outcome.status === 'reverted') moves.set(source, outcome.restoredPath);
  return moves;
}

// What following a file changes of a list item.
export interface MovableItem {
  id: string;
  originalName: string;
  ext: string;
  bindings: Readonly<Record<string, string>> | null;
}

// What a listed file at a path another file moved onto has become. A rename
// lands there only by overwriting it (Override). An undo never overwrites: a
// file goes back only where nothing is, and undoing a copy or a symlink
// removes the copy and "restores" it onto its original, which was never
// touched and may well be listed.
export type MoveTargets = 'overwritten' | 'untouched';

// The list after the files of `moves` have moved: a moved item takes its new
// path as id and its new file name, with `name` and `ext` in its bindings;
// everything else stays. The selection follows a moved item. Ids stay unique:
// where a file moved onto a listed path, an overwritten item leaves the list
// (the moved item now stands for it), while an untouched one stays and the
// moved item joins it.
export function follow_moves<T extends MovableItem>(
  items: readonly T[],
  moves: ReadonlyMap<string, string>,
  selectedId: string | null,
  targets: MoveTargets,
): { items: T[]; selectedId: string | null } {
  if (moves.size === 0) return { items: [...items], selectedId };
  const landedOn = new Set(moves.values());
  const standing = new Set(
    targets === 'untouched' ? items.filter((i) => !moves.has(i.id) && landedOn.has(i.id)).map((i) => i.id) : [],
  );
  const next: T[] = [];
  for (const item of items) {
    const newPath = moves.get(item.id);
    if (newPath === undefined) {
      if (targets === 'untouched' || !landedOn.has(item.id)) next.push(item);
      continue;
    }
    if (standing.has(newPath)) continue;
    const originalName = last_component(newPath);
    const { name, ext } = split_file_name(originalName);
    next.push({
      ...item,
      id: newPath,
      originalName,
      ext,
      bindings: item.bindings === null ? null : { ...item.bindings, name, ext },
    });
  }
  const followed = selectedId === null ? undefined : moves.get(selectedId);
  return { items: next, selectedId: followed ?? selectedId };
}

// The count pill of a history batch: "3 files", or "1 file · Copy".
export function history_count_text(batch: HistoryBatch): string {
  const count = plural(batch.entries.length, 'file');
  return batch.action === 'move' ? count : `${count} · ${ACTION_LABELS[batch.action].button}`;
}
