// The Rename screen's state and the one reducer that changes it. It lives
// only while the screen is shown.
import { item_from_entry, type RenameItem } from '../../model/bindings';
import { follow_moves, type MoveTargets } from '../../model/plan';
import {
  DEFAULT_MOVIE_SCHEME,
  DEFAULT_TV_SCHEME,
  switched_tv_scheme,
  type SwitchMoment,
} from '../../model/naming_schemes';
import type { RunOutcome } from '../../model/preview_runs';
import type { FileEntry, NamingBindings } from '../../model/records';
import { SAMPLE_ITEMS } from '../../model/rename_samples';

export type SchemeKind = 'tv' | 'movie';

export interface RenameState {
  items: readonly RenameItem[];
  selectedId: string | null;
  matching: boolean;
  fetching: boolean;
  hashing: boolean;

  tvScheme: string;
  movieScheme: string;
  tvSchemeLoaded: boolean;
  movieSchemeLoaded: boolean;
  storedAtOpening: boolean;
  editedKind: SchemeKind;
  editorShown: boolean;
  // The new file name of each item by id, from the last run in which every
  // item rendered.
  previews: ReadonlyMap<string, string>;
  previewError: string | null;
  // Whether `previews` were rendered from the current schemes and items.
  previewsCurrent: boolean;
}

export const initial_rename_state = (): RenameState => ({
  items: SAMPLE_ITEMS,
  selectedId: 'sample-1',
  matching: false,
  fetching: false,
  hashing: false,
  tvScheme: DEFAULT_TV_SCHEME,
  movieScheme: DEFAULT_MOVIE_SCHEME,
  tvSchemeLoaded: false,
  movieSchemeLoaded: false,
  storedAtOpening: false,
  editedKind: 'tv',
  editorShown: false,
  previews: new Map(),
  previewError: null,
  previewsCurrent: false,
});

export type RenameAction =
  | { type: 'load'; entries: readonly FileEntry[] }
  | { type: 'select'; id: string }
  | { type: 'align'; direction: -1 | 1 }
  | { type: 'exclude' }
  | { type: 'clear' }
  | { type: 'busy'; flag: 'matching' | 'fetching' | 'hashing'; on: boolean }
  // Items by id replaced with what `update` makes of them as they stand now;
  // ids no longer listed are skipped.
  | { type: 'update items'; update: ReadonlyMap<string, (item: RenameItem) => RenameItem> }
  | { type: 'merge bindings'; keys: ReadonlyMap<string, NamingBindings> }
  // The moves of one rename or undo answer, applied together.
  | { type: 'follow moves'; moves: ReadonlyMap<string, string>; targets: MoveTargets }
  | { type: 'switch tv scheme'; moment: SwitchMoment }
  | { type: 'set scheme'; kind: SchemeKind; scheme: string }
  | { type: 'stored scheme'; kind: SchemeKind; scheme: unknown }
  | { type: 'edited kind'; kind: SchemeKind }
  | { type: 'toggle editor' }
  | { type: 'preview requested' }
  | { type: 'preview done'; outcome: RunOutcome; newest: boolean };

function load(state: RenameState, entries: readonly FileEntry[]): RenameState {
  if (entries.length === 0) return state;
  const tvScheme = switched_tv_scheme('load', state.tvScheme, state.storedAtOpening);
  const kept = state.items.filter((i) => !i.isSample);
  const fresh = entries.map(item_from_entry);
  // A first load (only the samples were listed) takes its list as it came:
  // with 50,000 files, no second and third copy of it.
  let added = fresh;
  let items = state.items;
  if (kept.length === 0) items = fresh;
  else {
    const known = new Set(kept.map((i) => i.id));
    added = fresh.filter((i) => !known.has(i.id));
    if (added.length > 0 || kept.length !== state.items.length) items = [...kept, ...added];
  }
  return {
    ...state,
    tvScheme,
    items,
    selectedId: added.length > 0 ? added[0].id : state.selectedId,
  };
}

export function rename_reducer(state: RenameState, action: RenameAction): RenameState {
  switch (action.type) {
    case 'load':
      return load(state, action.entries);
    case 'select':
      return { ...state, selectedId: action.id };
    case 'align': {
      const at = state.items.findIndex((i) => i.id === state.selectedId);
      const to = at + action.direction;
      if (at < 0 || to < 0 || to >= state.items.length) return state;
      const items = [...state.items];
      [items[at], items[to]] = [items[to], items[at]];
      return { ...state, items };
    }
    case 'exclude': {
      const at = state.items.findIndex((i) => i.id === state.selectedId);
      if (at < 0) return state;
      const items = state.items.filter((_, i) => i !== at);
      const next = items[Math.min(at, items.length - 1)];
      return { ...state, items, selectedId: next ? next.id : null };
    }
    case 'clear':
      return { ...state, items: [], selectedId: null };
    case 'busy':
      return { ...state, [action.flag]: action.on };
    case 'update items': {
      let changed = false;
      const items = state.items.map((item) => {
        const update = action.update.get(item.id);
        if (!update) return item;
        const next = update(item);
        if (next !== item) changed = true;
        return next;
      });
      return changed ? { ...state, items } : state;
    }
    case 'merge bindings': {
      let changed = false;
      const items = state.items.map((item) => {
        const keys = action.keys.get(item.id);
        if (!keys) return item;
        changed = true;
        return { ...item, bindings: { ...(item.bindings ?? {}), ...keys } };
      });
      return changed ? { ...state, items } : state;
    }
    case 'follow moves': {
      if (action.moves.size === 0) return state;
      const { items, selectedId } = follow_moves(state.items, action.moves, state.selectedId, action.targets);
      return { ...state, items, selectedId };
    }
    case 'switch tv scheme':
      return { ...state, tvScheme: switched_tv_scheme(action.moment, state.tvScheme, state.storedAtOpening) };
    case 'set scheme':
      return action.kind === 'tv' ? { ...state, tvScheme: action.scheme } : { ...state, movieScheme: action.scheme };
    case 'stored scheme': {
      // A stored text that is not blank is used exactly as stored.
      const stored = typeof action.scheme === 'string' && action.scheme.trim() !== '' ? action.scheme : null;
      if (action.kind === 'tv')
        return stored === null
          ? { ...state, tvSchemeLoaded: true }
          : { ...state, tvSchemeLoaded: true, tvScheme: stored, storedAtOpening: true };
      return { ...state, movieSchemeLoaded: true, movieScheme: stored ?? state.movieScheme };
    }
    case 'edited kind':
      return { ...state, editedKind: action.kind };
    case 'toggle editor':
      return { ...state, editorShown: !state.editorShown };
    case 'preview requested':
      return state.previewsCurrent ? { ...state, previewsCurrent: false } : state;
    case 'preview done':
      if (!action.outcome.ok) return { ...state, previewError: action.outcome.error };
      return { ...state, previews: action.outcome.previews, previewError: null, previewsCurrent: action.newest };
  }
}
