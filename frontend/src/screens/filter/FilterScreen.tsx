// Filter: load files, recognise each one offline, narrow them down by chips
// and fields, and copy the paths of those that pass.
import { useMemo, useReducer } from 'react';

import { write_clipboard } from '../../bridge/clipboard';
import { LoadFiles } from '../../components/LoadFiles';
import { useCommand } from '../../hooks/useCommand';
import { useStatusLine } from '../../hooks/useStatusLine';
import { ask_for_files, file_name } from '../../model/files';
import {
  codec_value,
  copied_paths_text,
  extension_chips,
  filter_scan_text,
  kind_chips,
  passes,
  resolution_value,
  scan_record,
  value_chips,
  type FileScanRecord,
} from '../../model/filter';
import { local_scan } from '../../model/local_scan';
import { ChipRow, MatchingRows } from './FilterParts';
import { INITIAL_FILTER, filter_reducer, type ChipSet } from './filter_state';

export function FilterScreen() {
  const [state, dispatch] = useReducer(filter_reducer, INITIAL_FILTER);
  const status = useStatusLine();
  // Each Load starts a new scan: only the newest one applies its records.
  const cmd = useCommand();

  const load = async () => {
    const picked = await ask_for_files(cmd.invoke, 'pick_files');
    if (picked.length === 0) return;
    const scanned = cmd.next('load');
    dispatch({ type: 'loaded', files: picked });
    status.clear();
    const scan = await local_scan(
      scanned.invoke,
      picked.map((f) => ({ path: f.path, filename: file_name(f) })),
    );
    const records = new Map<string, FileScanRecord>();
    picked.forEach((f, i) => records.set(f.path, scan_record(scan.files[i])));
    const probed = [...records.values()].filter((r) => r.probed).length;
    dispatch({ type: 'scanned', records });
    status.show(filter_scan_text(picked.length, probed));
  };

  const recordList = useMemo(() => [...state.records.values()], [state.records]);
  const matching = useMemo(() => state.files.filter((f) => passes(f, state.records.get(f.path), state)), [state]);

  const copy = async () => {
    if (matching.length === 0) return;
    const ok = await write_clipboard(matching.map((f) => f.path).join('\n'));
    status.show(ok ? copied_paths_text(matching.length) : "Couldn't copy to the clipboard.");
  };

  const toggle = (set: ChipSet) => (value: string) => dispatch({ type: 'toggle', set, value });
  const loaded = state.files.length > 0;
  // The chips offered change only with a load or a scan, not with a keystroke.
  const extensions = useMemo(() => extension_chips(state.files), [state.files]);
  const kinds = useMemo(() => kind_chips(recordList), [recordList]);
  const resolutions = useMemo(() => value_chips(recordList, resolution_value), [recordList]);
  const codecs = useMemo(() => value_chips(recordList, codec_value), [recordList]);

  return (
    <div className="filter-panel">
      <div className="filter-toolbar">
        <LoadFiles count={state.files.length} countClass="filter-loaded-count" onLoad={load} />
      </div>

      {loaded ? (
        <div className="filter-criteria">
          <ChipRow
            label="Extension"
            group="Filter by extension"
            chips={extensions}
            on={state.extensions}
            onToggle={toggle('extensions')}
          />
          {kinds.length > 0 && (
            <ChipRow
              label="Kind"
              group="Filter by media kind"
              chips={kinds}
              on={state.kinds}
              onToggle={toggle('kinds')}
            />
          )}
          {resolutions.length > 0 && (
            <ChipRow
              label="Resolution"
              group="Filter by resolution"
              chips={resolutions}
              on={state.resolutions}
              onToggle={toggle('resolutions')}
            />
          )}
          {codecs.length > 0 && (
            <ChipRow
              label="Video codec"
              group="Filter by video codec"
              chips={codecs}
              on={state.codecs}
              onToggle={toggle('codecs')}
            />
          )}
          <div className="filter-criteria-row">
            <label className="filter-criteria-label" htmlFor="filter-name">
              Filename contains
            </label>
            <input
              id="filter-name"
              className="modal-text-input filter-name-input"
              placeholder="e.g. director's cut"
              value={state.name}
              onChange={(e) => dispatch({ type: 'name', name: e.target.value })}
            />
          </div>
          {state.kinds.has('tv') && (
            <div className="filter-criteria-row">
              <label className="filter-criteria-label" htmlFor="filter-season">
                Season
              </label>
              <input
                id="filter-season"
                type="number"
                min={1}
                className="modal-text-input filter-season-input"
                placeholder="any"
                value={state.season}
                onChange={(e) => dispatch({ type: 'season', season: e.target.value })}
              />
            </div>
          )}
        </div>
      ) : (
        <div className="filter-empty-note">
          Load files to filter them by extension, kind, name, season, or (when real container probing or a filename tag
          finds one) resolution and video codec.
        </div>
      )}

      {loaded && (
        <div className="filter-results">
          <div className="filter-results-header">
            <span className="filter-match-count">
              {state.scanning ? 'Scanning…' : `${matching.length} of ${state.files.length} files match`}
            </span>
            <button type="button" className="action-button" disabled={matching.length === 0} onClick={copy}>
              Copy File Paths
            </button>
          </div>
          {!state.scanning && matching.length === 0 && (
            <div className="filter-empty-note">No files match the current filters.</div>
          )}
          {matching.length > 0 && <MatchingRows files={matching} records={state.records} />}
        </div>
      )}
      {status.text !== null && <div className="filter-status">{status.text}</div>}
    </div>
  );
}
