// The screen's state held in a ref, so an answer handled right after another
// always reads the list as it now stands, even before React has rendered.
import { useCallback, useMemo, useRef, useState } from 'react';

import { initial_rename_state, rename_reducer, type RenameAction, type RenameState } from './rename_state';

export interface RenameStore {
  state: RenameState;
  dispatch: (action: RenameAction) => void;
  // The current state, also between a dispatch and the next render.
  get: () => RenameState;
}

export function useRenameStore(): RenameStore {
  const [state, setState] = useState<RenameState>(initial_rename_state);
  const ref = useRef(state);
  const dispatch = useCallback((action: RenameAction) => {
    const next = rename_reducer(ref.current, action);
    if (next === ref.current) return;
    ref.current = next;
    setState(next);
  }, []);
  const get = useCallback(() => ref.current, []);
  return useMemo(() => ({ state, dispatch, get }), [state, dispatch, get]);
}
