// Subtitles: search OpenSubtitles for a show or movie and save a chosen
// subtitle as an .srt file beside the loaded video.
import { useReducer, type ChangeEvent } from 'react';

import { DialogStatus } from '../../components/DialogMessage';
import { useCommand } from '../../hooks/useCommand';
import { useMessageLine } from '../../hooks/useStatusLine';
import { error_text } from '../../model/error_text';
import { ask_for_files, file_name } from '../../model/files';
import type { EpisodeGuess, MovieGuess } from '../../model/records';
import {
  SUBTITLE_LANGUAGES,
  asks_for_settings,
  download_language,
  download_message,
  fields_from_guesses,
  row_badges,
  row_meta,
  search_arguments,
  type RowMeta,
  type SearchFields,
  type SubtitleDownloadResult,
  type SubtitleSearchRow,
} from '../../model/subtitles';
import { INITIAL_SEARCH, search_reducer } from './search_state';
import { SubtitleSettingsDialog } from './SubtitleSettingsDialog';
import { useSubtitleSettings } from './useSubtitleSettings';

function RowMetaLine({ meta }: { meta: RowMeta }) {
  return (
    <div className="subtitles-result-meta">
      {meta.uploader !== null && (
        <>
          by <bdi>{meta.uploader}</bdi> —{' '}
        </>
      )}
      {meta.downloads}
    </div>
  );
}

export function SubtitlesScreen() {
  const [state, dispatch] = useReducer(search_reducer, INITIAL_SEARCH);
  // Every message clears itself 5 s after it was shown.
  const message = useMessageLine(5000);
  const settings = useSubtitleSettings(message.show);
  // Each Load starts anew: guesses and search answers for an earlier video
  // are dropped.
  const cmd = useCommand();

  const load = async () => {
    const picked = await ask_for_files(cmd.invoke, 'pick_files', {
      onFailure: (e) => message.show(`Couldn't load a file: ${e}`),
    });
    if (picked.length === 0) return;
    const video = picked[0];
    const loaded = cmd.next('load');
    dispatch({ type: 'loaded', video });
    const guess = <T,>(command: string) =>
      loaded.invoke<T | null>(command, { filename: file_name(video) }).catch(() => null);
    const episode = await guess<EpisodeGuess>('guess_episode');
    const movie = episode ? null : await guess<MovieGuess>('guess_movie');
    dispatch({ type: 'fields', fields: fields_from_guesses(video.name, episode, movie) });
  };

  const search = async () => {
    const args = search_arguments(state.fields, state.language);
    if (!args) {
      message.show('Enter a title to search for first.');
      return;
    }
    const loaded = cmd.current('load');
    const video = state.video?.path ?? null;
    dispatch({ type: 'search-started' });
    let results: SubtitleSearchRow[] | null = null;
    let error: string | null = null;
    try {
      results = await cmd.invoke<SubtitleSearchRow[]>('search_subtitles', { ...args });
    } catch (e) {
      error = error_text(e);
    }
    if (!loaded.live()) {
      dispatch({ type: 'search-dropped' });
      return;
    }
    dispatch({ type: 'search-ended', results, video });
    if (error !== null) {
      message.show(error);
      if (asks_for_settings(error)) settings.open(false);
    } else if (results!.length === 0) {
      message.show('No subtitles found for that search.');
    }
  };

  const download = async (row: SubtitleSearchRow) => {
    const videoPath = state.resultsVideo;
    if (videoPath === null) {
      message.show('Load a video file first — a subtitle needs somewhere to be saved next to.');
      return;
    }
    dispatch({ type: 'download-started', fileId: row.fileId });
    try {
      const result = await cmd.invoke<SubtitleDownloadResult>('download_subtitle', {
        fileId: row.fileId,
        videoPath,
        language: download_language(row, state.language),
      });
      message.show(download_message(result));
    } catch (e) {
      const error = error_text(e);
      message.show(error);
      if (asks_for_settings(error)) settings.open(false);
    }
    dispatch({ type: 'download-ended', fileId: row.fileId });
  };

  const setField = (name: keyof SearchFields) => (e: ChangeEvent<HTMLInputElement>) =>
    dispatch({ type: 'fields', fields: { ...state.fields, [name]: e.target.value } });

  const loadedName = state.video ? file_name(state.video) : null;
  return (
    <div className="subtitles-panel">
      <div className="subtitles-search-form">
        <div className="subtitles-toolbar">
          <button type="button" className="action-button" onClick={load}>
            Load Video File…
          </button>
          <span className="subtitles-loaded-name" title={loadedName ?? undefined}>
            {loadedName ?? 'No video file loaded'}
          </span>
          <button type="button" className="action-button subtitles-settings-button" onClick={() => settings.open(true)}>
            Subtitle Settings
          </button>
        </div>
        <div className="subtitles-search-row">
          <label className="modal-field-label" htmlFor="subtitles-query">
            Title
          </label>
          <input
            id="subtitles-query"
            className="modal-text-input"
            placeholder="Show or movie title"
            value={state.fields.title}
            onChange={setField('title')}
          />
        </div>
        <div className="subtitles-search-row-inline">
          {(
            [
              ['season', 'Season', 'TV only'],
              ['episode', 'Episode', 'TV only'],
              ['year', 'Year', 'Optional'],
            ] as const
          ).map(([name, label, placeholder]) => (
            <div key={name} className="subtitles-search-row">
              <label className="modal-field-label" htmlFor={`subtitles-${name}`}>
                {label}
              </label>
              <input
                id={`subtitles-${name}`}
                className="modal-text-input"
                placeholder={placeholder}
                value={state.fields[name]}
                onChange={setField(name)}
              />
            </div>
          ))}
          <div className="subtitles-search-row">
            <label className="modal-field-label" htmlFor="subtitles-language">
              Language
            </label>
            <select
              id="subtitles-language"
              className="modal-text-input"
              value={state.language}
              onChange={(e) => dispatch({ type: 'language', language: e.target.value })}
            >
              {SUBTITLE_LANGUAGES.map((l) => (
                <option key={l.code} value={l.code}>
                  {l.label}
                </option>
              ))}
            </select>
          </div>
        </div>
        <button type="button" className="action-button primary" disabled={state.searching} onClick={search}>
          {state.searching ? 'Searching…' : 'Search Subtitles'}
        </button>
      </div>

      <div className="subtitles-results">
        {state.results.map((row) => (
          <div key={row.fileId} className="subtitles-result-row" data-file-id={row.fileId}>
            <div className="subtitles-result-main">
              <div className="subtitles-result-release" title={row.release}>
                {row.release}
              </div>
              <div className="subtitles-result-badges">
                {row_badges(row).map((badge, i) => (
                  <span key={i} className={badge.strong ? 'subtitles-badge subtitles-badge-strong' : 'subtitles-badge'}>
                    {badge.text}
                  </span>
                ))}
              </div>
              <RowMetaLine meta={row_meta(row)} />
            </div>
            <button
              type="button"
              className="action-button"
              disabled={state.downloading === row.fileId}
              onClick={() => download(row)}
            >
              {state.downloading === row.fileId ? 'Downloading…' : 'Download'}
            </button>
          </div>
        ))}
        {state.searched && state.results.length === 0 && (
          <div className="subtitles-empty-note">No subtitles found.</div>
        )}
        {!state.searched && (
          <div className="subtitles-empty-note">
            Load a video file (or just type a title) and search — OpenSubtitles searching needs a free API key,
            downloading also needs your OpenSubtitles account login. See Subtitle Settings above.
          </div>
        )}
      </div>
      {message.text !== null && <div className="subtitles-status">{message.text}</div>}

      {settings.dialog && (
        <DialogStatus.Provider value={message.entry}>
          <SubtitleSettingsDialog {...settings.dialog} />
        </DialogStatus.Provider>
      )}
    </div>
  );
}
