// List: one line per loaded file, rendered through a format typed in the
// naming-scheme syntax from what is known offline, then copied or exported.
import { memo, useEffect, useMemo, useRef, useState } from 'react';

import { write_clipboard } from '../../bridge/clipboard';
import { LoadFiles } from '../../components/LoadFiles';
import { WindowedRows } from '../../components/WindowedRows';
import { useCommand } from '../../hooks/useCommand';
import { useStatusLine } from '../../hooks/useStatusLine';
import { CoalescedRuns } from '../../model/coalesced_runs';
import { error_text } from '../../model/error_text';
import { ask_for_files, file_name } from '../../model/files';
import {
  DEFAULT_LIST_FORMAT,
  copied_lines_text,
  list_bindings,
  list_lines,
  list_scan_text,
  render_pass,
  rendered_count,
  start_bindings,
  type PassRequest,
  type RenderPass,
} from '../../model/list';
import { local_scan } from '../../model/local_scan';
import type { FileEntry, NamingBindings } from '../../model/records';

const HINT =
  "Same { } syntax as the naming scheme. {name}/{ext} always work; {show name}/{season number}/{episode number}, {movie name}/{year}, and release tags fill in once a file is recognized - local matching only, no Fetch Data step. Files also get real container probing the same as the Rename panel's Match step: {width}/{height}/{fps}/{duration}/{file size} come straight from the file's own header, and a probed {resolution}/{video codec}/{audio codec} fills in whenever the filename itself didn't already carry that tag.";

// The hint with every braced part set as code.
const HINT_PARTS = HINT.split(/(\{[^}]*\})/).map((part, i) => (i % 2 === 1 ? <code key={i}>{part}</code> : part));

const ListLine = memo(function ListLine({ line, name }: { line: string; name: string }) {
  return (
    <div className="list-row">
      {line === '' ? (
        <span className="list-row-line list-row-empty">(empty)</span>
      ) : (
        <span className="list-row-line">{line}</span>
      )}
      <span className="list-row-name" title={name}>
        {name}
      </span>
    </div>
  );
});

// Lines are 32px high with 6px between them; up to this many are all
// rendered, and a longer list renders the lines in view as the panel scrolls.
const LINE_PITCH = 38;
const RENDER_ALL = 300;

const EMPTY_BINDINGS: ReadonlyMap<string, NamingBindings> = new Map();

export function ListScreen() {
  const [files, setFiles] = useState<FileEntry[]>([]);
  const [bindings, setBindings] = useState<ReadonlyMap<string, NamingBindings>>(EMPTY_BINDINGS);
  const [scanning, setScanning] = useState(false);
  const [format, setFormat] = useState(DEFAULT_LIST_FORMAT);
  const [pass, setPass] = useState<RenderPass>({ lines: new Map(), error: null });
  const [exporting, setExporting] = useState(false);
  const status = useStatusLine();
  // Each Load starts a new scan: only the newest one applies its bindings.
  const cmd = useCommand();

  // Every change of the format, the files or the bindings asks for a pass;
  // passes coalesce, and only the newest request's lines are shown.
  const runs = useRef<CoalescedRuns<PassRequest, RenderPass> | null>(null);
  if (runs.current === null) {
    runs.current = new CoalescedRuns(
      (request) => render_pass(cmd.invoke, request),
      (outcome, newest) => newest && setPass(outcome),
    );
  }
  useEffect(() => () => runs.current?.stop(), []);
  useEffect(() => runs.current?.request({ format, files, bindings }), [format, files, bindings]);

  const load = async () => {
    const picked = await ask_for_files(cmd.invoke, 'pick_files');
    if (picked.length === 0) return;
    const scanned = cmd.next('load');
    setFiles(picked);
    setBindings(new Map(picked.map((f) => [f.path, start_bindings(f)])));
    setScanning(true);
    status.clear();
    const scan = await local_scan(
      scanned.invoke,
      picked.map((f) => ({ path: f.path, filename: file_name(f) })),
    );
    const next = new Map(picked.map((f, i) => [f.path, list_bindings(f, scan.files[i])]));
    const matched = [...next.values()].filter((b) => b.n != null && b.n !== '').length;
    const probed = scan.files.filter((s) => s.probe?.container != null).length;
    setBindings(next);
    setScanning(false);
    status.show(list_scan_text(picked.length, matched, probed));
  };

  const lines = useMemo(() => list_lines(files, pass.lines), [files, pass.lines]);
  const text = () => lines.join('\n');

  const copy = async () => {
    if (files.length === 0) return;
    const ok = await write_clipboard(text());
    status.show(ok ? copied_lines_text(files.length) : "Couldn't copy to the clipboard.");
  };

  const exportList = async () => {
    if (files.length === 0) return;
    setExporting(true);
    try {
      const saved = await cmd.invoke<string | null>('export_text_list', { defaultName: 'list', content: text() });
      status.show(saved === null ? 'Export cancelled.' : `Saved to ${saved}`);
    } catch (e) {
      status.show(error_text(e));
    }
    setExporting(false);
  };

  return (
    <div className="list-panel">
      <div className="list-toolbar">
        <LoadFiles count={files.length} countClass="list-loaded-count" onLoad={load} />
      </div>
      <div className="list-format">
        <label className="list-format-label" htmlFor="list-format">
          Format
        </label>
        <input
          id="list-format"
          className="modal-text-input list-format-input"
          spellCheck={false}
          value={format}
          onChange={(e) => setFormat(e.target.value)}
        />
      </div>
      <div className="list-format-hint">{HINT_PARTS}</div>

      {files.length === 0 ? (
        <div className="list-empty-note">Load files to build a formatted list from them.</div>
      ) : (
        <div className="list-results">
          <div className="list-results-header">
            <span className="list-match-count">
              {scanning ? 'Scanning…' : `${rendered_count(lines)} of ${files.length} lines rendered`}
            </span>
            <div className="list-results-actions">
              <button type="button" className="action-button" onClick={copy}>
                Copy List
              </button>
              <button type="button" className="action-button" disabled={exporting} onClick={exportList}>
                {exporting ? 'Exporting…' : 'Export to File…'}
              </button>
            </div>
          </div>
          {pass.error !== null && <div className="list-error">{pass.error}</div>}
          <WindowedRows
            className="list-rows"
            count={files.length}
            pitch={LINE_PITCH}
            gap={6}
            renderAll={RENDER_ALL}
            minView={800}
            scroller=".list-results"
            row={(i) => <ListLine key={files[i].path} line={lines[i]} name={file_name(files[i])} />}
          />
        </div>
      )}
      {status.text !== null && <div className="list-status">{status.text}</div>}
    </div>
  );
}
