// The Rename screen: the loaded files listed twice, as they are and as the
// naming scheme would name them, with the steps that fill their bindings.
// The steps live in the hooks beside it, their rules in the model.
import { useCallback, useMemo } from 'react';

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
import { DialogStatus } from '../../components/DialogMessage';
import { useFocusReturn } from '../../hooks/useFocusReturn';
import { useOperationStatus } from '../../hooks/useStatusLine';
import { split_file_name } from '../../model/files';
import { TEXTS } from '../../model/rename_texts';
import { ListButtonGap, ListCard, ListIconButton, LoadMenu, RowList, type RowView } from './ListParts';
import { SchemeEditor } from './SchemeEditor';
import { useRenameDialogs, type DialogOperation } from './useRenameDialogs';
import { useMetadataSources } from './useMetadataSources';
import { useRenameLoading } from './useRenameLoading';
import { useRenameOpening } from './useRenameOpening';
import { useRenamePreview } from './useRenamePreview';
import { useRenameSteps, type StepOperation } from './useRenameSteps';
import { useRenameStore } from './useRenameStore';

const FETCH_LABEL = 'Fetch Data (Match already runs this automatically - use this to re-fetch)';
const HASH_LABEL =
  'Hash Files (computes real CRC32/MD5/SHA-1 for {crc32}/{md5}/{sha1} - reads the whole file, can be slow)';
const MATCH_TOOLTIP =
  'Scans filenames locally, then automatically fetches real online metadata for anything recognized - no separate Fetch Data click needed.';

// The operations of the screen's status line, each with its own timer.
type StatusOperation = StepOperation | 'align' | 'load' | DialogOperation;

export function RenameScreen() {
  const store = useRenameStore();
  const { state, dispatch, get } = store;
  const status = useOperationStatus<StatusOperation>();

  const sources = useMetadataSources(status.show);
  useRenameOpening(state, dispatch);
  useRenamePreview(store);
  const { pickFiles, pickFolder } = useRenameLoading(dispatch, status.show);

  const align = (direction: -1 | 1) => {
    if (get().selectedId === null) status.show('align', TEXTS.alignNothing, 3200);
    else dispatch({ type: 'align', direction });
  };

  // The plan, history, presets and Fetch Data Settings.
  const dialogs = useRenameDialogs({
    items: state.items,
    previews: state.previews,
    previewsCurrent: state.previewsCurrent,
    followMoves: (moves, targets) => dispatch({ type: 'follow moves', moves, targets }),
    status: status.show,
    editedScheme: state.editedKind === 'tv' ? state.tvScheme : state.movieScheme,
    setEditedScheme: (scheme) => dispatch({ type: 'set scheme', kind: get().editedKind, scheme }),
    sources,
  });
  const { openFetchSettings } = dialogs;
  const steps = useRenameSteps({
    store,
    sources,
    status: status.show,
    clearAfter: status.clearAfter,
    openFetchSettings,
  });

  // ---- rendering -----------------------------------------------------------

  const busy = state.matching || state.fetching || state.hashing;
  // Match, Fetch Data and Hash Files are disabled while they run: the focus
  // comes back to the one pressed.
  const holdFocus = useFocusReturn();
  const pressed = (run: () => unknown) => (e: { currentTarget: HTMLElement }) => {
    holdFocus(e.currentTarget);
    run();
  };
  const select = useCallback((id: string) => dispatch({ type: 'select', id }), [dispatch]);
  const { items, selectedId, previews } = state;
  const originalRow = useCallback(
    (i: number): RowView => {
      const item = items[i];
      return {
        id: item.id,
        text: item.originalName,
        badge: item.ext,
        selected: item.id === selectedId,
        muted: !item.bindings,
      };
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
  const selectedIndex = useMemo(() => items.findIndex((i) => i.id === selectedId), [items, selectedId]);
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
              label="Original Files"
              count={items.length}
              row={originalRow}
              selected={selectedIndex}
              onSelect={select}
              emptyHint="Drop files or folders here, or click Load"
            />
          }
          buttons={
            <>
              {alignButtons}
              <ListIconButton label="Exclude Selected" icon={CrossIcon} onClick={() => dispatch({ type: 'exclude' })} />
              <ListIconButton label="Clear" icon={TrashIcon} onClick={() => dispatch({ type: 'clear' })} />
              <ListIconButton label="History" icon={HistoryIcon} onClick={dialogs.openHistory} />
              <ListIconButton label="Presets" icon={PresetsIcon} onClick={dialogs.openPresets} />
            </>
          }
        />
        <div className="rename-actions">
          <button
            type="button"
            className="action-button"
            title={MATCH_TOOLTIP}
            disabled={busy}
            onClick={pressed(steps.match)}
          >
            {state.matching ? 'Matching…' : 'Match'}
          </button>
          <button type="button" className="action-button primary" onClick={dialogs.rename}>
            Rename
          </button>
        </div>
        <ListCard
          title="New Names"
          body={
            <RowList
              label="New Names"
              count={items.length}
              row={newNameRow}
              selected={selectedIndex}
              onSelect={select}
              emptyHint="Naming-scheme preview appears here"
            />
          }
          buttons={
            <>
              {alignButtons}
              <ListIconButton
                label={FETCH_LABEL}
                icon={SearchIcon}
                disabled={busy}
                onClick={pressed(steps.fetchData)}
              />
              <ListIconButton label={HASH_LABEL} icon={HashIcon} disabled={busy} onClick={pressed(steps.hash)} />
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
      <DialogStatus.Provider value={status.entry}>{dialogs.dialogs}</DialogStatus.Provider>
    </div>
  );
}
