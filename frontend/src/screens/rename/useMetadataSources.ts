// The one owner of the Rename screen's metadata facts: the TV and movie
// sources Fetch Data uses and whether a TMDB token and an OMDb key are
// stored, read once at opening. A picked source shows (and is used) at once,
// then is saved; a refused save shows the stored source again, as the
// program's fetch reads the store. The credentials are sent to the program
// and never read back: the screen only learns whether each is stored.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

import { useCommand } from '../../hooks/useCommand';
import { useLatest } from '../../hooks/useLatest';
import type { MessageKind } from '../../hooks/useStatusLine';
import { error_text } from '../../model/error_text';
import { source_after_refused_save } from '../../model/fetch_sources';
import type { MovieMetadataSource, TvMetadataSource } from '../../model/records';
import type { FetchCredentials } from '../../model/rename_steps';

export const SOURCES_OPERATIONS = ['settingsSave', 'removeToken', 'removeKey', 'tvSource', 'movieSource'] as const;
export type SourcesOperation = (typeof SOURCES_OPERATIONS)[number];

export type SourcesStatus = (
  operation: SourcesOperation,
  text: string,
  clearAfterMs?: number,
  kind?: MessageKind,
) => void;

export interface MetadataSources extends FetchCredentials {
  // The facts as they stand now, also between a change and the next render.
  get: () => FetchCredentials;
  chooseTv: (source: TvMetadataSource) => void;
  chooseMovie: (source: MovieMetadataSource) => void;
  // Saves a non-empty token, then a non-empty key, and flags each stored as
  // its save goes through. Resolves whether both went through; a token saved
  // before the key failed stays saved and flagged.
  saveCredentials: (token: string, key: string) => Promise<boolean>;
  // Resolves whether the store let it go.
  remove: (which: 'token' | 'key') => Promise<boolean>;
}

const INITIAL: FetchCredentials = { tvSource: 'tmdb', movieSource: 'tmdb', tmdbTokenStored: null, omdbKeyStored: null };
const TV_IDS: readonly string[] = ['tmdb', 'tvmaze', 'omdb'];
const MOVIE_IDS: readonly string[] = ['tmdb', 'omdb'];

type SourceKey = 'tvSource' | 'movieSource';

const SOURCE_SAVES = {
  tvSource: { command: 'save_tv_metadata_source', noun: 'TV' },
  movieSource: { command: 'save_movie_metadata_source', noun: 'movie' },
} as const;

export function useMetadataSources(status: SourcesStatus): MetadataSources {
  const cmd = useCommand();
  const [facts, setFacts] = useState(INITIAL);
  const ref = useRef(facts);
  const set = useCallback((change: Partial<FetchCredentials>) => {
    ref.current = { ...ref.current, ...change };
    setFacts(ref.current);
  }, []);
  const get = useCallback(() => ref.current, []);
  const statusRef = useLatest(status);

  // A getter's answer that comes after the user picked a source is dropped:
  // the pick is newer. A failed getter means not stored, or TMDB.
  useEffect(() => {
    const read = (command: string, line: string, apply: (answer: unknown) => void) =>
      cmd
        .current(line)
        .invoke(command)
        .then(apply, () => apply(null));
    read('get_tmdb_token', 'token', (a) => set({ tmdbTokenStored: a === true }));
    read('get_omdb_api_key', 'key', (a) => set({ omdbKeyStored: a === true }));
    read('get_tv_metadata_source', 'tvSource', (a) =>
      set({ tvSource: (TV_IDS.includes(a as string) ? a : 'tmdb') as TvMetadataSource }),
    );
    read('get_movie_metadata_source', 'movieSource', (a) =>
      set({ movieSource: (MOVIE_IDS.includes(a as string) ? a : 'tmdb') as MovieMetadataSource }),
    );
  }, [cmd, set]);

  // The sources the store holds as far as the page knows: what was shown
  // before the first pick, then each pick whose save went through.
  const stored = useRef<Partial<FetchCredentials>>({});
  const choose = useCallback(
    <K extends SourceKey>(key: K, source: FetchCredentials[K]) => {
      stored.current[key] ??= ref.current[key];
      cmd.next(key);
      set({ [key]: source });
      const { command, noun } = SOURCE_SAVES[key];
      // Every save's answer counts, also one overtaken by a newer pick: it
      // tells what the store now holds.
      cmd.invoke(command, { source }).then(
        () => {
          stored.current[key] = source;
        },
        (e) => {
          set({ [key]: source_after_refused_save(ref.current[key], source, stored.current[key]!) });
          statusRef.current(key, `Couldn't save the ${noun} source setting: ${error_text(e)}`, 4000, 'failure');
        },
      );
    },
    [cmd, set, statusRef],
  );
  const chooseTv = useCallback((source: TvMetadataSource) => choose('tvSource', source), [choose]);
  const chooseMovie = useCallback((source: MovieMetadataSource) => choose('movieSource', source), [choose]);

  const saveCredentials = useCallback(
    async (token: string, key: string) => {
      try {
        if (token) {
          await cmd.invoke('save_tmdb_token', { token });
          cmd.next('token');
          set({ tmdbTokenStored: true });
        }
        if (key) {
          await cmd.invoke('save_omdb_api_key', { key });
          cmd.next('key');
          set({ omdbKeyStored: true });
        }
        statusRef.current('settingsSave', 'Fetch Data settings saved.', 3000);
        return true;
      } catch (e) {
        statusRef.current('settingsSave', `Couldn't save: ${error_text(e)}`, undefined, 'failure');
        return false;
      }
    },
    [cmd, set, statusRef],
  );

  const remove = useCallback(
    async (which: 'token' | 'key') => {
      const token = which === 'token';
      try {
        if (token) await cmd.invoke('save_tmdb_token', { token: '' });
        else await cmd.invoke('save_omdb_api_key', { key: '' });
      } catch (e) {
        if (token)
          statusRef.current('removeToken', `Couldn't remove the token: ${error_text(e)}`, undefined, 'failure');
        else statusRef.current('removeKey', `Couldn't remove the key: ${error_text(e)}`, undefined, 'failure');
        return false;
      }
      cmd.next(which);
      if (token) {
        set({ tmdbTokenStored: false });
        statusRef.current('removeToken', 'TMDB token removed.', 3000);
      } else {
        set({ omdbKeyStored: false });
        statusRef.current('removeKey', 'OMDb API key removed.', 3000);
      }
      return true;
    },
    [cmd, set, statusRef],
  );

  return useMemo(
    () => ({ ...facts, get, chooseTv, chooseMovie, saveCredentials, remove }),
    [facts, get, chooseTv, chooseMovie, saveCredentials, remove],
  );
}
