// The Rename screen: the loaded files listed twice, as they are and as the
// naming scheme would name them, with the steps that fill their bindings.
import { useCallback, useEffect, useMemo, useRef } from 'react';

import { invoke_command } from '../../bridge/invoke_command';
import {
  ChevronDownIcon,
  ChevronUpIcon,
  CrossIcon,
  HashIcon,
  HistoryIcon,
  KeyIcon,
  NamingSchemeIcon,
  PresetsIcon,
  SearchIcon,
  TrashIcon,
} from '../../components/icons';
import { DialogStatus } from '../../components/Modal';
import { useDebouncedSave } from '../../hooks/useDebouncedSave';
import { useOperationStatus } from '../../hooks/useStatusLine';
import {
  apply_match,
  episode_found_keys,
  hash_keys,
  movie_found_keys,
  movie_query,
  tv_query,
  type RenameItem,
} from '../../model/bindings';
import { error_text } from '../../model/error_text';
import { ask_for_files, split_file_name, type FilesCommand } from '../../model/files';
import { local_scan, probed_count } from '../../model/local_scan';
import { PreviewRuns, type PreviewJob } from '../../model/preview_runs';
import type {
  EpisodeFetchResult,
  MovieFetchResult,
  MovieMetadataSource,
  NamingHashes,
  TvMetadataSource,
} from '../../model/records';
import { TEXTS, fetch_status, hash_status, match_status, missing_credential_status } from '../../model/rename_texts';
import { ListButtonGap, ListCard, ListIconButton, LoadMenu, RowList, type RowView } from './ListParts';
import { SchemeEditor } from './SchemeEditor';
import type { RenameState } from './rename_state';
import { useRenameDialogs, type DialogOperation } from './useRenameDialogs';
import { useRenameStore } from './useRenameStore';

const FETCH_LABEL = 'Fetch Data (Match already runs this automatically - use this to re-fetch)';
const HASH_LABEL =
  'Hash Files (computes real CRC32/MD5/SHA-1 for {crc32}/{md5}/{sha1} - reads the whole file, can be slow)';
const MATCH_TOOLTIP =
  'Scans filenames locally, then automatically fetches real online metadata for anything recognized - no separate Fetch Data click needed.';

// One render call per item that has bindings, through the scheme of its kind.
function preview_jobs(s: RenameState): PreviewJob[] {
  const jobs: PreviewJob[] = [];
  for (const item of s.items)
    if (item.bindings)
      jobs.push({
        id: item.id,
        expression: item.mediaKind === 'movie' ? s.movieScheme : s.tvScheme,
        bindings: item.bindings,
        ext: item.ext,
      });
  return jobs;
}

// The operations of the screen's status line, each with its own timer.
type StatusOperation = 'match' | 'fetch' | 'chain' | 'hash' | 'align' | 'load' | DialogOperation;

const TV_SOURCES: readonly string[] = ['tmdb', 'tvmaze', 'omdb'];
const MOVIE_SOURCES: readonly string[] = ['tmdb', 'omdb'];

export function RenameScreen() {
  const store = useRenameStore();
  const { state, dispatch, get } = store;
  const status = useOperationStatus<StatusOperation>();
  const showStatus = status.show;
  const alive = useRef(true);

  // ---- opening and closing -------------------------------------------------

  useEffect(() => {
    alive.current = true;
    const when = <T,>(name: string, apply: (answer: T | null) => void) =>
      invoke_command<T>(name).then(
        (a) => alive.current && apply(a),
        () => alive.current && apply(null),
      );
    when<unknown>('get_tmdb_token', (a) => dispatch({ type: 'credentials', tmdb: a === true }));
    when<unknown>('get_omdb_api_key', (a) => dispatch({ type: 'credentials', omdb: a === true }));
    when<unknown>('get_tv_metadata_source', (a) =>
      dispatch({ type: 'sources', tv: (TV_SOURCES.includes(a as string) ? a : 'tmdb') as TvMetadataSource }),
    );
    when<unknown>('get_movie_metadata_source', (a) =>
      dispatch({ type: 'sources', movie: (MOVIE_SOURCES.includes(a as string) ? a : 'tmdb') as MovieMetadataSource }),
    );
    when<unknown>('get_last_naming_scheme', (a) => dispatch({ type: 'stored scheme', kind: 'tv', scheme: a }));
    when<unknown>('get_last_movie_naming_scheme', (a) => dispatch({ type: 'stored scheme', kind: 'movie', scheme: a }));
    return () => {
      alive.current = false;
    };
  }, [dispatch]);

  const saveTv = useCallback((expression: string) => {
    invoke_command('save_last_naming_scheme', { expression }).catch(() => undefined);
  }, []);
  const saveMovie = useCallback((expression: string) => {
    invoke_command('save_last_movie_naming_scheme', { expression }).catch(() => undefined);
  }, []);
  useDebouncedSave(state.tvScheme, saveTv, 600, state.tvSchemeLoaded);
  useDebouncedSave(state.movieScheme, saveMovie, 600, state.movieSchemeLoaded);

  // ---- the preview ---------------------------------------------------------

  const runs = useRef<PreviewRuns | null>(null);
  if (runs.current === null)
    runs.current = new PreviewRuns(
      (expression, bindings) => invoke_command('render_expression', { expression, bindings }),
      (outcome, newest) => dispatch({ type: 'preview done', outcome, newest }),
    );
  useEffect(() => () => runs.current?.stop(), []);
  useEffect(() => {
    dispatch({ type: 'preview requested' });
    runs.current!.request(preview_jobs(get()));
  }, [state.items, state.tvScheme, state.movieScheme, dispatch, get]);

  // ---- loading -------------------------------------------------------------

  const loadFrom = useCallback(
    (command: FilesCommand, failure: (e: string) => string, args?: Record<string, unknown>) => {
      ask_for_files(invoke_command, command, {
        args,
        onFailure: (e) => alive.current && showStatus('load', failure(e)),
      }).then((entries) => alive.current && dispatch({ type: 'load', entries }));
    },
    [dispatch, showStatus],
  );
  const pickFiles = () => loadFrom('pick_files', TEXTS.filePickerFailed);
  const pickFolder = () => loadFrom('pick_folder', TEXTS.folderPickerFailed);

  // A drop anywhere on the window loads its files; the shell's event module
  // is fetched only now that the screen needs it.
  useEffect(() => {
    let closed = false;
    let stop: (() => Promise<void>) | null = null;
    import('../../bridge/webview_events')
      .then((m) =>
        m.on_drag_drop_event((e) => {
          if (closed || e.type !== 'drop') return;
          loadFrom('expand_dropped_paths', TEXTS.dropFailed, { paths: e.paths });
        }),
      )
      .then((s) => {
        if (closed) s().catch(() => undefined);
        else stop = s;
      })
      .catch(() => undefined);
    return () => {
      closed = true;
      stop?.().catch(() => undefined);
    };
  }, [loadFrom]);

  // ---- list tools ----------------------------------------------------------

  const align = (direction: -1 | 1) => {
    if (get().selectedId === null) status.show('align', TEXTS.alignNothing, 3200);
    else dispatch({ type: 'align', direction });
  };

  // ---- Match, Fetch Data, Hash Files ---------------------------------------

  // Applies to the items as they stand when the answers arrive, by id.
  const match = async (): Promise<boolean> => {
    const considered = get().items.filter((i) => !i.isSample);
    if (considered.length === 0) {
      status.show('match', TEXTS.matchNothing, 3200);
      return false;
    }
    const scan = await local_scan(
      (name, args) => invoke_command(name, args),
      considered.map((i) => ({ path: i.id, filename: i.originalName })),
    );
    if (!alive.current) return false;
    const update = new Map<string, (item: RenameItem) => RenameItem>();
    considered.forEach((item, k) => update.set(item.id, (current) => apply_match(current, scan.files[k])));
    dispatch({ type: 'update items', update });
    const tv = scan.files.filter((f) => f.episode).length;
    const movies = scan.files.filter((f) => !f.episode && f.movie).length;
    if (tv > 0) dispatch({ type: 'switch tv scheme', moment: 'match' });
    status.show(
      'match',
      match_status({
        total: considered.length,
        tv,
        movies,
        tagged: scan.files.filter((f) => f.release).length,
        probed: probed_count(scan.probeRows),
      }),
    );
    return true;
  };

  // Resolves whether there was anything to do. `quiet` is the run after
  // Match: no message when nothing qualifies, no dialog on a missing credential.
  const fetchData = async (quiet: boolean): Promise<boolean> => {
    const s = get();
    const tvItems = s.items.map(tv_query).filter((q) => q !== null);
    const movieItems = s.items.map(movie_query).filter((q) => q !== null);
    const count = tvItems.length + movieItems.length;
    if (count === 0) {
      if (!quiet) status.show('fetch', TEXTS.fetchNothing, 4000);
      return false;
    }
    const needs = (source: string) =>
      (movieItems.length > 0 && s.movieSource === source) || (tvItems.length > 0 && s.tvSource === source);
    // An undecided flag blocks nothing.
    const noTmdb = needs('tmdb') && s.tmdbTokenStored === false;
    const noOmdb = needs('omdb') && s.omdbKeyStored === false;
    if (noTmdb || noOmdb) {
      status.show('fetch', missing_credential_status(noTmdb, noOmdb), 4000);
      if (!quiet) openFetchSettings(false);
      return true;
    }
    dispatch({ type: 'busy', flag: 'fetching', on: true });
    try {
      const [tvRows, movieRows] = await Promise.all([
        tvItems.length > 0 ? invoke_command<EpisodeFetchResult[]>('fetch_metadata', { items: tvItems }) : [],
        movieItems.length > 0 ? invoke_command<MovieFetchResult[]>('fetch_movie_metadata', { items: movieItems }) : [],
      ]);
      if (!alive.current) return true;
      const update = new Map<string, (item: RenameItem) => RenameItem>();
      let found = 0;
      let notFound = 0;
      let failed = 0;
      const count_outcome = (status: string) => {
        if (status === 'found') found++;
        else if (status === 'notFound') notFound++;
        else failed++;
      };
      for (const row of tvRows ?? []) {
        count_outcome(row.outcome.status);
        const keys = episode_found_keys(row.outcome);
        if (keys) update.set(row.id, (item) => ({ ...item, bindings: { ...(item.bindings ?? {}), ...keys } }));
      }
      for (const row of movieRows ?? []) {
        count_outcome(row.outcome.status);
        update.set(row.id, (item) => {
          const keys = movie_found_keys(row.outcome, item.bindings ?? {});
          return keys ? { ...item, bindings: { ...(item.bindings ?? {}), ...keys } } : item;
        });
      }
      dispatch({ type: 'update items', update });
      if (found > 0) dispatch({ type: 'switch tv scheme', moment: 'fetch' });
      status.show('fetch', fetch_status(found, count, notFound, failed), 5000);
    } catch (e) {
      if (alive.current) status.show('fetch', TEXTS.fetchFailed(error_text(e)), 5000);
    } finally {
      if (alive.current) dispatch({ type: 'busy', flag: 'fetching', on: false });
    }
    return true;
  };

  const onMatch = async () => {
    dispatch({ type: 'busy', flag: 'matching', on: true });
    try {
      if (!(await match()) || !alive.current) return;
      if (!(await fetchData(true)) && alive.current) status.clearAfter('chain', 4000);
    } finally {
      if (alive.current) dispatch({ type: 'busy', flag: 'matching', on: false });
    }
  };

  const onHash = async () => {
    const considered = get().items.filter((i) => !i.isSample);
    if (considered.length === 0) {
      status.show('hash', TEXTS.hashNothing, 3200);
      return;
    }
    dispatch({ type: 'busy', flag: 'hashing', on: true });
    try {
      const rows = (await invoke_command<NamingHashes[]>('compute_naming_hashes', { paths: considered.map((i) => i.id) })) ?? [];
      if (!alive.current) return;
      const keys = new Map<string, Record<string, string>>();
      for (const row of rows) {
        const k = hash_keys(row);
        if (k) keys.set(row.path, k);
      }
      dispatch({ type: 'merge bindings', keys });
      const ok = rows.filter((r) => r.error == null).length;
      // Files the answer has no row for did not hash either.
      status.show('hash', hash_status(ok, considered.length, Math.max(considered.length, rows.length) - ok), 5000);
    } catch (e) {
      if (alive.current) status.show('hash', TEXTS.hashFailed(error_text(e)), 5000);
    } finally {
      if (alive.current) dispatch({ type: 'busy', flag: 'hashing', on: false });
    }
  };

  // ---- the plan, history, presets and Fetch Data Settings ------------------
  // Their dialogs hook in here.

  const dialogs = useRenameDialogs({
    items: state.items,
    previews: state.previews,
    previewsCurrent: state.previewsCurrent,
    followMoves: (moves, targets) => dispatch({ type: 'follow moves', moves, targets }),
    status: status.show,
    editedScheme: state.editedKind === 'tv' ? state.tvScheme : state.movieScheme,
    setEditedScheme: (scheme) => dispatch({ type: 'set scheme', kind: get().editedKind, scheme }),
    tvSource: state.tvSource,
    movieSource: state.movieSource,
    setTvSource: (tv) => dispatch({ type: 'sources', tv }),
    setMovieSource: (movie) => dispatch({ type: 'sources', movie }),
    tokenStored: state.tmdbTokenStored,
    keyStored: state.omdbKeyStored,
    setTokenStored: (tmdb) => dispatch({ type: 'credentials', tmdb }),
    setKeyStored: (omdb) => dispatch({ type: 'credentials', omdb }),
  });
  const openFetchSettings = dialogs.openFetchSettings;
  const onRename = dialogs.rename;
  const onHistory = dialogs.openHistory;
  const onPresets = dialogs.openPresets;

  // ---- rendering -----------------------------------------------------------

  const busy = state.matching || state.fetching || state.hashing;
  const select = useCallback((id: string) => dispatch({ type: 'select', id }), [dispatch]);
  const { items, selectedId, previews } = state;
  const originalRow = useCallback(
    (i: number): RowView => {
      const item = items[i];
      return { id: item.id, text: item.originalName, badge: item.ext, selected: item.id === selectedId, muted: !item.bindings };
    },
    [items, selectedId],
  );
  const newNameRow = useCallback(
    (i: number): RowView => {
      const item = items[i];
      const base = { id: item.id, selected: item.id === selectedId, muted: !item.bindings };
      if (!item.bindings) return { ...base, text: 'No data', badge: item.ext };
      const preview = previews.get(item.id);
      if (preview === undefined) return { ...base, text: '…', badge: item.ext };
      const { name, ext } = split_file_name(preview);
      return { ...base, text: name, badge: ext };
    },
    [items, selectedId, previews],
  );
  const withBindings = useMemo(() => items.filter((i) => i.bindings).length, [items]);
  const alignButtons = (
    <>
      <ListIconButton label="Align Down" icon={ChevronDownIcon} onClick={() => align(1)} />
      <ListIconButton label="Align Up" icon={ChevronUpIcon} onClick={() => align(-1)} />
      <LoadMenu onFiles={pickFiles} onFolder={pickFolder} />
      <ListButtonGap />
    </>
  );

  return (
    <div className="rename-panel">
      <div className="rename-lists">
        <ListCard
          title="Original Files"
          body={
            <RowList
              count={items.length}
              row={originalRow}
              onSelect={select}
              emptyHint="Drop files or folders here, or click Load"
            />
          }
          buttons={
            <>
              {alignButtons}
              <ListIconButton label="Exclude Selected" icon={CrossIcon} onClick={() => dispatch({ type: 'exclude' })} />
              <ListIconButton label="Clear" icon={TrashIcon} onClick={() => dispatch({ type: 'clear' })} />
              <ListIconButton label="History" icon={HistoryIcon} onClick={onHistory} />
              <ListIconButton label="Presets" icon={PresetsIcon} onClick={onPresets} />
            </>
          }
        />
        <div className="rename-actions">
          <button type="button" className="action-button" title={MATCH_TOOLTIP} disabled={busy} onClick={onMatch}>
            {state.matching ? 'Matching…' : 'Match'}
          </button>
          <button type="button" className="action-button primary" onClick={onRename}>
            Rename
          </button>
        </div>
        <ListCard
          title="New Names"
          body={
            <RowList
              count={items.length}
              row={newNameRow}
              onSelect={select}
              emptyHint="Naming-scheme preview appears here"
            />
          }
          buttons={
            <>
              {alignButtons}
              <ListIconButton label={FETCH_LABEL} icon={SearchIcon} disabled={busy} onClick={() => void fetchData(false)} />
              <ListIconButton label={HASH_LABEL} icon={HashIcon} disabled={busy} onClick={onHash} />
              <ListIconButton label="Fetch Data Settings" icon={KeyIcon} onClick={() => openFetchSettings(true)} />
              <ListIconButton
                label="Naming Scheme"
                icon={NamingSchemeIcon}
                onClick={() => dispatch({ type: 'toggle editor' })}
              />
            </>
          }
        />
      </div>
      {state.editorShown && (
        <SchemeEditor
          kind={state.editedKind}
          scheme={state.editedKind === 'tv' ? state.tvScheme : state.movieScheme}
          error={state.previewError}
          withBindings={withBindings}
          all={items.length}
          onKind={(kind) => dispatch({ type: 'edited kind', kind })}
          onScheme={(scheme) => dispatch({ type: 'set scheme', kind: get().editedKind, scheme })}
        />
      )}
      {status.text !== null && <div className="status-bar">{status.text}</div>}
      <DialogStatus.Provider value={status.text}>{dialogs.dialogs}</DialogStatus.Provider>
    </div>
  );
}
