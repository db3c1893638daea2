// The Episodes screen's state and rules: one season of one series, searched
// online and copied as ready-made episode names.
import { error_text } from './error_text';

export interface EpisodeInfo {
  episodeNumber: number;
  title: string;
  airDate: string | null;
}

export type BrowseEpisodesResult =
  { status: 'found'; seriesName: string; episodes: EpisodeInfo[] } | { status: 'failed'; error: string };

export interface EpisodesState {
  seriesText: string;
  // The season field's text as typed, and the season it stands for: the
  // field stays the user's while it holds no season (empty, "-", "0").
  seasonText: string;
  season: number;
  busy: boolean;
  seriesName: string | null;
  episodes: EpisodeInfo[];
  // The season the shown episodes were searched for; the field may have
  // been retyped since.
  shownSeason: number;
  status: string | null;
  searched: boolean;
}

export const INITIAL_EPISODES_STATE: EpisodesState = {
  seriesText: '',
  seasonText: '1',
  season: 1,
  busy: false,
  seriesName: null,
  episodes: [],
  shownSeason: 1,
  status: null,
  searched: false,
};

export type EpisodesAction =
  | { type: 'series-typed'; text: string }
  | { type: 'season-typed'; text: string }
  | { type: 'season-set'; season: number }
  | { type: 'blank-search' }
  | { type: 'search-started'; season: number }
  | { type: 'search-answered'; season: number; answer: unknown }
  | { type: 'search-rejected'; season: number; error: unknown }
  | { type: 'status'; text: string };

export const BLANK_SERIES_TEXT = 'Enter a series name to search for.';
export const COPY_REFUSED_TEXT = "Couldn't copy to the clipboard.";

export function episodes_reducer(state: EpisodesState, action: EpisodesAction): EpisodesState {
  switch (action.type) {
    case 'series-typed':
      return { ...state, seriesText: action.text };
    case 'season-typed':
      return { ...state, seasonText: action.text, season: typed_season(action.text) };
    case 'season-set':
      return { ...state, seasonText: String(action.season), season: action.season };
    case 'blank-search':
      return { ...state, status: BLANK_SERIES_TEXT };
    case 'search-started':
      return { ...state, busy: true, status: null };
    case 'search-answered': {
      const answer = action.answer as Partial<Record<string, unknown>> | null;
      if (answer && answer.status === 'found') {
        const seriesName = String(answer.seriesName);
        const episodes = Array.isArray(answer.episodes) ? (answer.episodes as EpisodeInfo[]) : [];
        return {
          ...state,
          busy: false,
          searched: true,
          seriesName,
          episodes,
          shownSeason: action.season,
          status: episodes.length === 0 ? `${seriesName} — no episodes found for season ${action.season}.` : null,
        };
      }
      return {
        ...state,
        busy: false,
        searched: true,
        seriesName: null,
        episodes: [],
        shownSeason: action.season,
        status: error_text(answer?.error),
      };
    }
    case 'search-rejected':
      return {
        ...state,
        busy: false,
        seriesName: null,
        episodes: [],
        shownSeason: action.season,
        status: error_text(action.error),
      };
    case 'status':
      return { ...state, status: action.text };
  }
}

// The season a typed text stands for: a whole number of at least 1; an empty
// field, a non-number or anything below 1 gives 1, and a fraction is cut to
// its whole part (the command takes whole numbers only).
export function typed_season(text: string): number {
  const n = Math.trunc(Number(text));
  return Number.isFinite(n) && n >= 1 ? n : 1;
}

export function stepped_season(season: number, delta: number): number {
  return Math.max(1, season + delta);
}

export function episode_number_text(n: number): string {
  return String(n).padStart(2, '0');
}

export function results_header_text(seriesName: string, season: number): string {
  return `${seriesName} — Season ${season}`;
}

// One line per episode, "Show - 3x07 - Title", joined by line feeds with
// none after the last.
export function episode_list_text(seriesName: string, season: number, episodes: readonly EpisodeInfo[]): string {
  return episodes
    .map((e) => `${seriesName} - ${season}x${episode_number_text(e.episodeNumber)} - ${e.title}`)
    .join('\n');
}

export function copied_text(count: number): string {
  return `Copied ${count} episode names to the clipboard.`;
}

export function empty_note_text(searched: boolean): string {
  return searched ? 'No episodes to show.' : 'Search a series and season to browse its episode list.';
}
