// What the Rename screen reads when it opens (the credential flags, the two
// sources and the two last schemes) and the schemes saved once typing stops.
import { useCallback, useEffect } from 'react';

import { invoke_command } from '../../bridge/invoke_command';
import { useDebouncedSave } from '../../hooks/useDebouncedSave';
import { useMounted } from '../../hooks/useMounted';
import type { MovieMetadataSource, TvMetadataSource } from '../../model/records';
import type { RenameAction, RenameState } from './rename_state';

const TV_SOURCES: readonly string[] = ['tmdb', 'tvmaze', 'omdb'];
const MOVIE_SOURCES: readonly string[] = ['tmdb', 'omdb'];

export function useRenameOpening(state: RenameState, dispatch: (action: RenameAction) => void): void {
  const mounted = useMounted();

  useEffect(() => {
    const when = <T>(name: string, apply: (answer: T | null) => void) =>
      invoke_command<T>(name).then(
        (a) => mounted.current && apply(a),
        () => mounted.current && apply(null),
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
  }, [dispatch, mounted]);

  const saveTv = useCallback((expression: string) => {
    invoke_command('save_last_naming_scheme', { expression }).catch(() => undefined);
  }, []);
  const saveMovie = useCallback((expression: string) => {
    invoke_command('save_last_movie_naming_scheme', { expression }).catch(() => undefined);
  }, []);
  useDebouncedSave(state.tvScheme, saveTv, 600, state.tvSchemeLoaded);
  useDebouncedSave(state.movieScheme, saveMovie, 600, state.movieSchemeLoaded);
}
