// Fetch Data Settings: the source choices, which apply in the page at once
// and are then saved, and the two credentials, sent to the program and
// never read back (the screen only learns whether each is stored).
import { useCallback, useRef, useState } from 'react';

import { invoke_command } from '../../bridge/invoke_command';
import { useLatest } from '../../hooks/useLatest';
import { useMounted } from '../../hooks/useMounted';
import { error_text } from '../../model/error_text';
import { source_after_refused_save } from '../../model/fetch_sources';
import type { MovieMetadataSource, TvMetadataSource } from '../../model/records';
import type { FetchDataSettingsDialogProps } from './FetchDataSettingsDialog';

export type FetchSettingsStatus = (
  operation: 'settingsSave' | 'removeToken' | 'removeKey' | 'tvSource' | 'movieSource',
  text: string,
  clearAfterMs?: number,
) => void;

export interface FetchSettingsHost {
  tvSource: TvMetadataSource;
  movieSource: MovieMetadataSource;
  setTvSource: (source: TvMetadataSource) => void;
  setMovieSource: (source: MovieMetadataSource) => void;
  // Undecided (null) until the screen's getter answers.
  tokenStored: boolean | null;
  keyStored: boolean | null;
  setTokenStored: (stored: boolean) => void;
  setKeyStored: (stored: boolean) => void;
  status: FetchSettingsStatus;
}

export interface FetchSettings {
  // From the toolbar the fields start empty; Fetch Data's credential check
  // keeps what was typed before.
  open: (emptyFields: boolean) => void;
  isOpen: boolean;
  dialog: FetchDataSettingsDialogProps | null;
}

// A picked source shows (and is used) at once, then is saved; a refused save
// shows the stored source again, as the program's fetch reads the store.
function pick_source<T extends string>(
  stored: { current: T | null },
  source: T,
  on: {
    shown: () => T;
    show: (source: T) => void;
    save: () => Promise<unknown>;
    refused: (error: unknown) => void;
    alive: () => boolean;
  },
): void {
  stored.current ??= on.shown();
  on.show(source);
  on.save().then(
    () => {
      stored.current = source;
    },
    (e) => {
      if (!on.alive()) return;
      on.show(source_after_refused_save(on.shown(), source, stored.current!));
      on.refused(e);
    },
  );
}

export function useFetchSettings(host: FetchSettingsHost): FetchSettings {
  const [isOpen, setOpen] = useState(false);
  const [token, setToken] = useState('');
  const [apiKey, setApiKey] = useState('');
  const [saving, setSaving] = useState(false);

  const mounted = useMounted();
  const hostRef = useLatest(host);
  const alive = useCallback(() => mounted.current, [mounted]);

  const open = useCallback((emptyFields: boolean) => {
    if (emptyFields) {
      setToken('');
      setApiKey('');
    }
    setOpen(true);
  }, []);

  // The sources the store holds as far as the page knows: what was shown
  // before the first pick (read from the store at opening), then each pick
  // whose save went through.
  const storedTv = useRef<TvMetadataSource | null>(null);
  const storedMovie = useRef<MovieMetadataSource | null>(null);

  const chooseTv = useCallback(
    (source: TvMetadataSource) => {
      const host = () => hostRef.current;
      pick_source(storedTv, source, {
        shown: () => host().tvSource,
        show: (s) => host().setTvSource(s),
        save: () => invoke_command('save_tv_metadata_source', { source }),
        refused: (e) => host().status('tvSource', `Couldn't save the TV source setting: ${error_text(e)}`, 4000),
        alive,
      });
    },
    [alive, hostRef],
  );

  const chooseMovie = useCallback(
    (source: MovieMetadataSource) => {
      const host = () => hostRef.current;
      pick_source(storedMovie, source, {
        shown: () => host().movieSource,
        show: (s) => host().setMovieSource(s),
        save: () => invoke_command('save_movie_metadata_source', { source }),
        refused: (e) => host().status('movieSource', `Couldn't save the movie source setting: ${error_text(e)}`, 4000),
        alive,
      });
    },
    [alive, hostRef],
  );

  const save = useCallback(async () => {
    if (saving) return;
    const newToken = token.trim();
    const newKey = apiKey.trim();
    if (!newToken && !newKey) {
      setOpen(false);
      return;
    }
    setSaving(true);
    try {
      if (newToken) {
        await invoke_command('save_tmdb_token', { token: newToken });
        if (!alive()) return;
        hostRef.current.setTokenStored(true);
      }
      if (newKey) {
        await invoke_command('save_omdb_api_key', { key: newKey });
        if (!alive()) return;
        hostRef.current.setKeyStored(true);
      }
      setToken('');
      setApiKey('');
      setOpen(false);
      hostRef.current.status('settingsSave', 'Fetch Data settings saved.', 3000);
    } catch (e) {
      // A token saved before the key failed stays saved and flagged.
      if (alive()) hostRef.current.status('settingsSave', `Couldn't save: ${error_text(e)}`);
    } finally {
      if (alive()) setSaving(false);
    }
  }, [saving, token, apiKey, alive, hostRef]);

  const remove = useCallback(
    async (which: 'token' | 'key') => {
      if (saving) return;
      setSaving(true);
      try {
        if (which === 'token') {
          await invoke_command('save_tmdb_token', { token: '' });
          if (!alive()) return;
          hostRef.current.setTokenStored(false);
          setToken('');
          hostRef.current.status('removeToken', 'TMDB token removed.', 3000);
        } else {
          await invoke_command('save_omdb_api_key', { key: '' });
          if (!alive()) return;
          hostRef.current.setKeyStored(false);
          setApiKey('');
          hostRef.current.status('removeKey', 'OMDb API key removed.', 3000);
        }
      } catch (e) {
        if (!alive()) return;
        if (which === 'token') hostRef.current.status('removeToken', `Couldn't remove the token: ${error_text(e)}`);
        else hostRef.current.status('removeKey', `Couldn't remove the key: ${error_text(e)}`);
      } finally {
        if (alive()) setSaving(false);
      }
    },
    [saving, alive, hostRef],
  );

  return {
    open,
    isOpen,
    dialog: isOpen
      ? {
          tvSource: host.tvSource,
          movieSource: host.movieSource,
          onTvSource: chooseTv,
          onMovieSource: chooseMovie,
          tokenStored: host.tokenStored === true,
          keyStored: host.keyStored === true,
          token,
          apiKey,
          onToken: setToken,
          onApiKey: setApiKey,
          saving,
          onSave: () => void save(),
          onRemoveToken: () => void remove('token'),
          onRemoveKey: () => void remove('key'),
          onCancel: () => setOpen(false),
        }
      : null,
  };
}
