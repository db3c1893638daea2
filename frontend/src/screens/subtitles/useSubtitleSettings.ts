// Subtitle Settings: the OpenSubtitles API key and login, sent to the program
// and never read back (the screen only learns whether each is stored).
import { useCallback, useEffect, useState } from 'react';

import { useCommand } from '../../hooks/useCommand';
import type { MessageKind } from '../../hooks/useStatusLine';
import { error_text } from '../../model/error_text';
import { EMPTY_CREDENTIALS, credential_save, type CredentialInputs } from '../../model/subtitles';
import { SETTINGS_MESSAGES, type StoredCredentials, type SubtitleSettingsDialogProps } from './SubtitleSettingsDialog';

export interface SubtitleSettings {
  // From the toolbar the fields start empty; a search or download that asks
  // for the settings keeps what was typed before.
  open: (emptyFields: boolean) => void;
  isOpen: boolean;
  dialog: SubtitleSettingsDialogProps | null;
}

const NOT_STORED: StoredCredentials = { key: false, username: false, password: false };

// `message` is the screen's status line.
export function useSubtitleSettings(
  message: (text: string, source?: string, kind?: MessageKind) => void,
): SubtitleSettings {
  const [stored, setStored] = useState<StoredCredentials>(NOT_STORED);
  const [isOpen, setOpen] = useState(false);
  const [saving, setSaving] = useState(false);
  const [inputs, setInputs] = useState<CredentialInputs>(EMPTY_CREDENTIALS);
  const cmd = useCommand();

  useEffect(() => {
    const mark = (which: keyof StoredCredentials) => (value: boolean) => setStored((s) => ({ ...s, [which]: value }));
    cmd.invoke('get_opensubtitles_api_key').then(
      (v) => mark('key')(v === true),
      () => mark('key')(false),
    );
    cmd.invoke('get_opensubtitles_username').then(
      (v) => mark('username')(typeof v === 'string' && v !== ''),
      () => mark('username')(false),
    );
    cmd.invoke('has_opensubtitles_password').then(
      (v) => mark('password')(v === true),
      () => mark('password')(false),
    );
  }, [cmd]);

  const open = useCallback((emptyFields: boolean) => {
    if (emptyFields) setInputs(EMPTY_CREDENTIALS);
    setOpen(true);
  }, []);

  const save = async () => {
    const plan = credential_save(inputs);
    if (!plan) {
      setOpen(false);
      return;
    }
    setSaving(true);
    try {
      if (plan.key !== null) {
        await cmd.invoke('save_opensubtitles_api_key', { key: plan.key });
        setStored((s) => ({ ...s, key: true }));
      }
      if (plan.login) {
        const { username, password } = plan.login;
        await cmd.invoke('save_opensubtitles_login', { username, password });
        setStored((s) => ({
          ...s,
          username: s.username || username.trim() !== '',
          password: s.password || password.trim() !== '',
        }));
      }
      setInputs(EMPTY_CREDENTIALS);
      setOpen(false);
      message('Subtitle settings saved.', SETTINGS_MESSAGES);
    } catch (e) {
      message(`Couldn't save: ${error_text(e)}`, SETTINGS_MESSAGES, 'failure');
    }
    setSaving(false);
  };

  const remove = async (call: () => Promise<unknown>, cleared: Partial<StoredCredentials>, done: string) => {
    setSaving(true);
    try {
      await call();
      setStored((s) => ({ ...s, ...cleared }));
      message(done, SETTINGS_MESSAGES);
    } catch (e) {
      message(`Couldn't save: ${error_text(e)}`, SETTINGS_MESSAGES, 'failure');
    }
    setSaving(false);
  };

  return {
    open,
    isOpen,
    dialog: isOpen
      ? {
          stored,
          inputs,
          onInputs: setInputs,
          saving,
          onSave: () => void save(),
          onRemoveKey: () =>
            void remove(
              () => cmd.invoke('save_opensubtitles_api_key', { key: '' }),
              { key: false },
              'OpenSubtitles API key removed.',
            ),
          onRemoveLogin: () =>
            void remove(
              () => cmd.invoke('save_opensubtitles_login', { username: '', password: '' }),
              { username: false, password: false },
              'OpenSubtitles login removed.',
            ),
          onClose: () => setOpen(false),
        }
      : null,
  };
}
