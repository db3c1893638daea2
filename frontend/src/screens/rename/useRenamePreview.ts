// The New Names preview: every change of the items or the schemes asks for a
// run; runs coalesce, and the screen's state takes each finished one.
import { useEffect, useRef } from 'react';

import { useCommand } from '../../hooks/useCommand';
import { PreviewRuns, preview_jobs } from '../../model/preview_runs';
import type { RenameStore } from './useRenameStore';

export function useRenamePreview({ state, dispatch, get }: RenameStore): void {
  const cmd = useCommand();
  const runs = useRef<PreviewRuns | null>(null);
  if (runs.current === null)
    runs.current = new PreviewRuns(
      (expression, bindings) => cmd.invoke('render_expression', { expression, bindings }),
      (outcome, newest) => dispatch({ type: 'preview done', outcome, newest }),
    );
  useEffect(() => () => runs.current?.stop(), []);
  useEffect(() => {
    dispatch({ type: 'preview requested' });
    const s = get();
    runs.current!.request(preview_jobs(s.items, s.tvScheme, s.movieScheme));
  }, [state.items, state.tvScheme, state.movieScheme, dispatch, get]);
}
