// The Fetch Data Settings dialog: whether it is open, the two credential
// fields and the saving flag. The sources and the credentials themselves
// belong to the screen's metadata sources.
import { useCallback, useState } from 'react';

import type { FetchDataSettingsDialogProps } from './FetchDataSettingsDialog';
import type { MetadataSources } from './useMetadataSources';

export interface FetchSettings {
  // From the toolbar the fields start empty; Fetch Data's credential check
  // keeps what was typed before.
  open: (emptyFields: boolean) => void;
  isOpen: boolean;
  dialog: FetchDataSettingsDialogProps | null;
}

export function useFetchSettings(sources: MetadataSources): FetchSettings {
  const [isOpen, setOpen] = useState(false);
  const [token, setToken] = useState('');
  const [apiKey, setApiKey] = useState('');
  const [saving, setSaving] = useState(false);

  const open = useCallback((emptyFields: boolean) => {
    if (emptyFields) {
      setToken('');
      setApiKey('');
    }
    setOpen(true);
  }, []);

  const { saveCredentials, remove } = sources;
  const save = useCallback(async () => {
    if (saving) return;
    const newToken = token.trim();
    const newKey = apiKey.trim();
    if (!newToken && !newKey) {
      setOpen(false);
      return;
    }
    setSaving(true);
    const saved = await saveCredentials(newToken, newKey);
    setSaving(false);
    if (!saved) return;
    setToken('');
    setApiKey('');
    setOpen(false);
  }, [saving, token, apiKey, saveCredentials]);

  const removeOne = useCallback(
    async (which: 'token' | 'key') => {
      if (saving) return;
      setSaving(true);
      const removed = await remove(which);
      setSaving(false);
      if (removed) (which === 'token' ? setToken : setApiKey)('');
    },
    [saving, remove],
  );

  return {
    open,
    isOpen,
    dialog: isOpen
      ? {
          tvSource: sources.tvSource,
          movieSource: sources.movieSource,
          onTvSource: sources.chooseTv,
          onMovieSource: sources.chooseMovie,
          tokenStored: sources.tmdbTokenStored === true,
          keyStored: sources.omdbKeyStored === true,
          token,
          apiKey,
          onToken: setToken,
          onApiKey: setApiKey,
          saving,
          onSave: () => void save(),
          onRemoveToken: () => void removeOne('token'),
          onRemoveKey: () => void removeOne('key'),
          onCancel: () => setOpen(false),
        }
      : null,
  };
}
