// The two last naming schemes, read when the Rename screen opens and saved
// once typing stops.
import { useCallback, useEffect } from 'react';

import { useCommand } from '../../hooks/useCommand';
import { useDebouncedSave } from '../../hooks/useDebouncedSave';
import type { RenameAction, RenameState } from './rename_state';

export function useRenameOpening(state: RenameState, dispatch: (action: RenameAction) => void): void {
  const cmd = useCommand();

  useEffect(() => {
    const read = (command: string, kind: 'tv' | 'movie') =>
      cmd.invoke(command).then(
        (scheme) => dispatch({ type: 'stored scheme', kind, scheme }),
        () => dispatch({ type: 'stored scheme', kind, scheme: null }),
      );
    read('get_last_naming_scheme', 'tv');
    read('get_last_movie_naming_scheme', 'movie');
  }, [dispatch, cmd]);

  const saveTv = useCallback(
    (expression: string) => {
      cmd.invoke('save_last_naming_scheme', { expression }).catch(() => undefined);
    },
    [cmd],
  );
  const saveMovie = useCallback(
    (expression: string) => {
      cmd.invoke('save_last_movie_naming_scheme', { expression }).catch(() => undefined);
    },
    [cmd],
  );
  useDebouncedSave(state.tvScheme, saveTv, 600, state.tvSchemeLoaded);
  useDebouncedSave(state.movieScheme, saveMovie, 600, state.movieSchemeLoaded);
}
