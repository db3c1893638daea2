// One season of one series from the TV source chosen for Fetch Data, and its
// episode names copied to the clipboard.
import { memo, useReducer } from 'react';

import { ResultRows } from '../../components/ResultRows';
import { useCommand } from '../../hooks/useCommand';
import {
  COPY_REFUSED_TEXT,
  INITIAL_EPISODES_STATE,
  copied_text,
  empty_note_text,
  episode_list_text,
  episode_number_text,
  episodes_reducer,
  results_header_text,
  stepped_season,
  type EpisodeInfo,
} from '../../model/episodes';

const HINT =
  "Searches whichever TV source (TMDB, TVmaze, or OMDb) is set in the Rename panel's Fetch Data Settings — no separate credentials needed here.";

// Redrawn only when a new answer replaces the list, not on every keystroke
// in the fields above it.
const EpisodeRows = memo(function EpisodeRows({ episodes }: { episodes: readonly EpisodeInfo[] }) {
  return (
    <ResultRows
      screen="episodes"
      count={episodes.length}
      row={(i) => {
        const episode = episodes[i];
        return (
          <div key={i} className="episodes-row">
            <span className="episodes-row-number">{episode_number_text(episode.episodeNumber)}</span>
            <span className="episodes-row-title">{episode.title}</span>
            {episode.airDate !== null && episode.airDate !== undefined && (
              <span className="episodes-row-date">{episode.airDate}</span>
            )}
          </div>
        );
      }}
    />
  );
});

export function EpisodesScreen() {
  const [state, dispatch] = useReducer(episodes_reducer, INITIAL_EPISODES_STATE);
  // Only the newest search's answer counts.
  const cmd = useCommand();

  const search = (season: number) => {
    // One search at a time: Enter and the stepper wait for the running one.
    if (state.busy) return;
    const query = state.seriesText.trim();
    if (query === '') {
      dispatch({ type: 'blank-search' });
      return;
    }
    const searched = cmd.next('search');
    dispatch({ type: 'search-started', season });
    searched.invoke('browse_episodes', { seriesQuery: query, season }).then(
      (answer) => dispatch({ type: 'search-answered', season, answer }),
      (error) => dispatch({ type: 'search-rejected', season, error }),
    );
  };

  const step = (delta: number) => {
    if (state.busy) return;
    const season = stepped_season(state.season, delta);
    dispatch({ type: 'season-set', season });
    if (state.searched) search(season);
  };

  const listShown = state.seriesName !== null && state.episodes.length > 0;

  const copyList = () => {
    if (state.seriesName === null || state.episodes.length === 0) return;
    const text = episode_list_text(state.seriesName, state.shownSeason, state.episodes);
    const count = state.episodes.length;
    const shown = cmd.current('search');
    const report = (message: string) => shown.live() && dispatch({ type: 'status', text: message });
    let written: Promise<void>;
    try {
      written = navigator.clipboard.writeText(text);
    } catch {
      written = Promise.reject(new Error('no clipboard'));
    }
    written.then(
      () => report(copied_text(count)),
      () => report(COPY_REFUSED_TEXT),
    );
  };

  return (
    <div className="episodes-panel">
      <div className="episodes-search-form">
        <div className="episodes-search-row-inline">
          <div className="episodes-series-field">
            <label htmlFor="episodes-series">Series name</label>
            <input
              id="episodes-series"
              className="modal-text-input"
              type="text"
              placeholder="e.g. Breaking Bad"
              value={state.seriesText}
              onChange={(e) => dispatch({ type: 'series-typed', text: e.target.value })}
              onKeyDown={(e) => {
                if (e.key === 'Enter') search(state.season);
              }}
            />
          </div>
          <div className="episodes-season-field">
            <label htmlFor="episodes-season">Season</label>
            <div className="episodes-season-stepper">
              <button
                type="button"
                className="action-button"
                disabled={state.busy || state.season <= 1}
                onClick={() => step(-1)}
              >
                −
              </button>
              <input
                id="episodes-season"
                className="modal-text-input episodes-season-input"
                type="number"
                min={1}
                value={state.seasonText}
                onChange={(e) => dispatch({ type: 'season-typed', text: e.target.value })}
              />
              <button type="button" className="action-button" disabled={state.busy} onClick={() => step(1)}>
                +
              </button>
            </div>
          </div>
          <button
            type="button"
            className="action-button primary"
            disabled={state.busy}
            onClick={() => search(state.season)}
          >
            {state.busy ? 'Searching…' : 'Browse'}
          </button>
        </div>
        <p className="episodes-hint">{HINT}</p>
      </div>

      <div className="episodes-results">
        {listShown && (
          <div className="episodes-results-header">
            <span className="episodes-series-name">{results_header_text(state.seriesName!, state.shownSeason)}</span>
            <button type="button" className="action-button" onClick={copyList}>
              Copy list
            </button>
          </div>
        )}
        {state.episodes.length === 0 && state.status === null && !state.busy && (
          <div className="episodes-empty-note">{empty_note_text(state.searched)}</div>
        )}
        {state.episodes.length > 0 && <EpisodeRows episodes={state.episodes} />}
      </div>

      {state.status !== null && <div className="episodes-status">{state.status}</div>}
    </div>
  );
}
