// Checksums of the loaded files, saved as a checksum file, and the
// verification of an existing checksum file.
import { memo, useReducer, type ReactNode } from 'react';

import { LoadFiles } from '../../components/LoadFiles';
import { ResultRows } from '../../components/ResultRows';
import { SegmentedControl } from '../../components/SegmentedControl';
import { useCommand } from '../../hooks/useCommand';
import { ask_for_files } from '../../model/files';
import {
  CHECKSUM_KINDS,
  INITIAL_SFV_STATE,
  VERIFY_STATUS_LABELS,
  save_request,
  sfv_reducer,
  type ChecksumRow,
  type ChecksumVerifyResult,
  type ChecksumVerifyRow,
} from '../../model/sfv';

// The row lists redraw only when their rows change, not on every busy flag,
// kind or status change.
function SfvRows<T>({ rows, row }: { rows: readonly T[]; row: (r: T) => ReactNode }) {
  return (
    <ResultRows
      screen="sfv"
      count={rows.length}
      row={(i) => (
        <div key={i} className="sfv-row">
          {row(rows[i])}
        </div>
      )}
    />
  );
}

const ComputedRows = memo(function ComputedRows({ rows }: { rows: readonly ChecksumRow[] }) {
  return (
    <SfvRows
      rows={rows}
      row={(r) => (
        <>
          <span className="sfv-row-name">{r.name}</span>
          {typeof r.checksum === 'string' ? (
            <span className="sfv-row-checksum">{r.checksum}</span>
          ) : (
            <span className="sfv-badge sfv-badge-missing">ERROR</span>
          )}
        </>
      )}
    />
  );
});

const VerifiedRows = memo(function VerifiedRows({ rows }: { rows: readonly ChecksumVerifyRow[] }) {
  return (
    <SfvRows
      rows={rows}
      row={(r) => (
        <>
          <span className="sfv-row-name">{r.fileName}</span>
          {r.status === 'mismatch' && r.actual !== null && (
            <span className="sfv-row-checksum sfv-row-checksum-muted">
              {r.actual} ≠ {r.expected}
            </span>
          )}
          <span className={`sfv-badge sfv-badge-${r.status}`}>{VERIFY_STATUS_LABELS[r.status]}</span>
        </>
      )}
    />
  );
});

export function SfvScreen() {
  const [state, dispatch] = useReducer(sfv_reducer, INITIAL_SFV_STATE);
  // Each Load that loads files starts anew: answers to calls started before
  // it only clear their busy flags.
  const cmd = useCommand();

  const load = async () => {
    const files = await ask_for_files(cmd.invoke, 'pick_files');
    if (files.length === 0) return;
    cmd.next('load');
    dispatch({ type: 'loaded', files });
  };

  const compute = () => {
    if (state.computing || state.files.length === 0) return;
    const loaded = cmd.current('load');
    const paths = state.files.map((f) => f.path);
    const kind = state.kind;
    dispatch({ type: 'compute-started' });
    cmd.invoke<ChecksumRow[]>('compute_checksums', { paths, kind }).then(
      (rows) =>
        dispatch({
          type: 'compute-answered',
          current: loaded.live(),
          paths,
          kind,
          rows: Array.isArray(rows) ? rows : [],
        }),
      (error) => dispatch({ type: 'compute-rejected', current: loaded.live(), error }),
    );
  };

  const save = () => {
    if (state.saving) return;
    const request = save_request(state);
    if ('refused' in request) {
      dispatch({ type: 'status', text: request.refused });
      return;
    }
    dispatch({ type: 'save-started' });
    cmd.invoke<string | null>('save_checksum_file', request).then(
      (path) => dispatch({ type: 'save-answered', path: typeof path === 'string' ? path : null }),
      (error) => dispatch({ type: 'save-rejected', error }),
    );
  };

  const verify = async () => {
    if (state.verifying) return;
    const picked = await ask_for_files(cmd.invoke, 'pick_files');
    if (picked.length === 0) return;
    const loaded = cmd.current('load');
    dispatch({ type: 'verify-started' });
    cmd
      .invoke<ChecksumVerifyResult>('verify_checksum_file', {
        checksumFilePath: picked[0].path,
        kind: state.kind,
      })
      .then(
        (result) => dispatch({ type: 'verify-answered', current: loaded.live(), result }),
        (error) => dispatch({ type: 'verify-rejected', current: loaded.live(), error }),
      );
  };

  const hasRows = state.computed !== null && state.computed.length > 0;

  return (
    <div className="sfv-panel">
      <div className="sfv-toolbar">
        <LoadFiles count={state.files.length} countClass="sfv-loaded-count" onLoad={load} />
        <SegmentedControl
          label="Checksum type"
          options={CHECKSUM_KINDS}
          value={state.kind}
          onChange={(kind) => dispatch({ type: 'kind-chosen', kind })}
        />
        <div className="sfv-actions">
          <button
            type="button"
            className="action-button primary"
            disabled={state.computing || state.files.length === 0}
            onClick={compute}
          >
            {state.computing ? 'Computing…' : 'Compute'}
          </button>
          <button type="button" className="action-button" disabled={state.saving || !hasRows} onClick={save}>
            {state.saving ? 'Saving…' : 'Save Checksum File…'}
          </button>
          <button type="button" className="action-button" disabled={state.verifying} onClick={verify}>
            {state.verifying ? 'Verifying…' : 'Verify Checksum File…'}
          </button>
        </div>
      </div>

      <div className="sfv-results">
        {state.computed === null && state.verification === null && (
          <div className="sfv-empty-note">Load files and Compute, or pick an existing checksum file to Verify.</div>
        )}
        {state.computed !== null && state.computed.length > 0 && <ComputedRows rows={state.computed} />}
        {state.verification !== null && state.verification.results.length > 0 && (
          <VerifiedRows rows={state.verification.results} />
        )}
      </div>

      {state.status !== null && <div className="sfv-status">{state.status}</div>}
    </div>
  );
}
