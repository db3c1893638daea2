// The Subtitles screen's search state and the reducer that changes it: the
// loaded video, the search fields, the results and which download runs.
import type { FileEntry } from '../../model/records';
import {
  DEFAULT_SUBTITLE_LANGUAGE,
  EMPTY_FIELDS,
  type SearchFields,
  type SubtitleSearchRow,
} from '../../model/subtitles';

export interface SearchState {
  video: FileEntry | null;
  fields: SearchFields;
  language: string;
  results: SubtitleSearchRow[];
  // The video loaded when the shown rows were found: a download is saved
  // beside it, never beside a video loaded later.
  resultsVideo: string | null;
  searching: boolean;
  searched: boolean;
  downloading: number | null;
}

export type SearchAction =
  | { type: 'loaded'; video: FileEntry }
  | { type: 'fields'; fields: SearchFields }
  | { type: 'language'; language: string }
  | { type: 'search-started' }
  | { type: 'search-ended'; results: SubtitleSearchRow[] | null; video: string | null }
  | { type: 'search-dropped' }
  | { type: 'download-started'; fileId: number }
  | { type: 'download-ended'; fileId: number };

export const INITIAL_SEARCH: SearchState = {
  video: null,
  fields: EMPTY_FIELDS,
  language: DEFAULT_SUBTITLE_LANGUAGE,
  results: [],
  resultsVideo: null,
  searching: false,
  searched: false,
  downloading: null,
};

export function search_reducer(state: SearchState, action: SearchAction): SearchState {
  switch (action.type) {
    case 'loaded':
      return { ...state, video: action.video, results: [], resultsVideo: null, searched: false };
    case 'fields':
      return { ...state, fields: action.fields };
    case 'language':
      return { ...state, language: action.language };
    case 'search-started':
      return { ...state, searching: true, searched: false };
    case 'search-ended':
      return { ...state, searching: false, searched: true, results: action.results ?? [], resultsVideo: action.video };
    case 'search-dropped':
      return { ...state, searching: false };
    case 'download-started':
      return { ...state, downloading: action.fileId };
    case 'download-ended':
      // Only the mark of the download started last is shown; it clears when
      // that one ends, so no row stays marked once all have ended.
      return state.downloading === action.fileId ? { ...state, downloading: null } : state;
  }
}
