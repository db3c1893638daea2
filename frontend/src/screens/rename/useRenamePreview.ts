// The New Names preview: every change of the items or the schemes asks for a
// run; runs coalesce, and the screen's state takes each finished one.
import { useEffect, useRef } from 'react';

import { invoke_command } from '../../bridge/invoke_command';
import { PreviewRuns, preview_jobs } from '../../model/preview_runs';
import type { RenameStore } from './useRenameStore';

export function useRenamePreview({ state, dispatch, get }: RenameStore): void {
  const runs = useRef<PreviewRuns | null>(null);
  // The runs drop their own late answers (a closed screen, an overtaken run),
  // so the calls go to invoke_command itself: a run is one call per file, and
  // the screen's guarded invoke would add a second promise to each of them.
  if (runs.current === null)
    runs.current = new PreviewRuns(
      (expression, bindings) => invoke_command('render_expression', { expression, bindings }),
      (outcome, newest) => dispatch({ type: 'preview done', outcome, newest }),
    );
  useEffect(() => () => runs.current?.stop(), []);
  useEffect(() => {
    dispatch({ type: 'preview requested' });
    const s = get();
    runs.current!.request(preview_jobs(s.items, s.tvScheme, s.movieScheme));
  }, [state.items, state.tvScheme, state.movieScheme, dispatch, get]);
}
