// The Filter screen's state and the reducer that changes it: the loaded
// files, their scan records, the chips switched on and the two text filters.
import { all_chips_on, type FileScanRecord } from '../../model/filter';
import type { FileEntry } from '../../model/records';

export type ChipSet = 'extensions' | 'kinds' | 'resolutions' | 'codecs';

export interface FilterState {
  files: FileEntry[];
  records: Map<string, FileScanRecord>;
  scanning: boolean;
  extensions: Set<string>;
  kinds: Set<string>;
  resolutions: Set<string>;
  codecs: Set<string>;
  name: string;
  season: string;
}

export type FilterAction =
  | { type: 'loaded'; files: FileEntry[] }
  | { type: 'scanned'; records: Map<string, FileScanRecord> }
  | { type: 'toggle'; set: ChipSet; value: string }
  | { type: 'name'; name: string }
  | { type: 'season'; season: string };

export const INITIAL_FILTER: FilterState = {
  files: [],
  records: new Map(),
  scanning: false,
  extensions: new Set(),
  kinds: new Set(),
  resolutions: new Set(),
  codecs: new Set(),
  name: '',
  season: '',
};

export function filter_reducer(state: FilterState, action: FilterAction): FilterState {
  switch (action.type) {
    case 'loaded':
      return { ...state, files: action.files, records: new Map(), scanning: true, name: '', season: '' };
    case 'scanned': {
      const records = state.files.map((f) => action.records.get(f.path)).filter((r) => r !== undefined);
      return { ...state, records: action.records, scanning: false, ...all_chips_on(state.files, records) };
    }
    case 'toggle': {
      const next = new Set(state[action.set]);
      const on = !next.delete(action.value);
      if (on) next.add(action.value);
      // The season filter goes with the TV chip.
      const season = action.set === 'kinds' && action.value === 'tv' && !on ? '' : state.season;
      return { ...state, [action.set]: next, season };
    }
    case 'name':
      return { ...state, name: action.name };
    case 'season':
      return { ...state, season: action.season };
  }
}
