// Subtitle Settings: the OpenSubtitles API key and account login. A stored
// credential is never shown, only whether one is stored.
import type { ChangeEvent } from 'react';

import { Modal } from '../../components/Modal';
import type { CredentialInputs } from '../../model/subtitles';

export interface StoredCredentials {
  key: boolean;
  username: boolean;
  password: boolean;
}

interface SubtitleSettingsDialogProps {
  stored: StoredCredentials;
  inputs: CredentialInputs;
  onInputs: (inputs: CredentialInputs) => void;
  saving: boolean;
  onSave: () => void;
  onRemoveKey: () => void;
  onRemoveLogin: () => void;
  onClose: () => void;
}

const MASK = '••••••••••';

export function SubtitleSettingsDialog({
  stored,
  inputs,
  onInputs,
  saving,
  onSave,
  onRemoveKey,
  onRemoveLogin,
  onClose,
}: SubtitleSettingsDialogProps) {
  const field = (name: keyof CredentialInputs) => ({
    value: inputs[name],
    onChange: (e: ChangeEvent<HTMLInputElement>) => onInputs({ ...inputs, [name]: e.target.value }),
    className: 'modal-text-input',
    autoComplete: 'off',
    spellCheck: false,
  });

  return (
    <Modal compact onClose={() => !saving && onClose()}>
      <div className="modal-title">Subtitle Settings</div>
      <p className="modal-subtitle">
        Get a free API key by creating an account at{' '}
        <a href="https://www.opensubtitles.com/" target="_blank" rel="noreferrer noopener">
          OpenSubtitles
        </a>{' '}
        and registering an app under Account → API Consumers — needed just to search. Downloading a subtitle
        additionally needs your own OpenSubtitles account login below, and is limited to a daily quota that
        OpenSubtitles sets per account (shown after each download).
      </p>

      <label className="modal-field-label" htmlFor="opensubtitles-key">
        OpenSubtitles API Key
      </label>
      <input
        id="opensubtitles-key"
        type="password"
        placeholder={
          stored.key ? `${MASK} (already saved — enter a new key to replace it)` : 'Paste your OpenSubtitles API key here'
        }
        {...field('key')}
      />
      {stored.key && (
        <button type="button" className="action-button modal-inline-remove" disabled={saving} onClick={onRemoveKey}>
          Remove API Key
        </button>
      )}

      <label className="modal-field-label" htmlFor="opensubtitles-username">
        OpenSubtitles Username
      </label>
      <input
        id="opensubtitles-username"
        type="text"
        placeholder={
          stored.username ? 'already saved — enter a new username to replace it' : 'Your OpenSubtitles username'
        }
        {...field('username')}
      />

      <label className="modal-field-label" htmlFor="opensubtitles-password">
        OpenSubtitles Password
      </label>
      <input
        id="opensubtitles-password"
        type="password"
        placeholder={
          stored.password
            ? `${MASK} (already saved — enter a new password to replace it)`
            : 'Your OpenSubtitles password'
        }
        {...field('password')}
      />
      {(stored.username || stored.password) && (
        <button type="button" className="action-button modal-inline-remove" disabled={saving} onClick={onRemoveLogin}>
          Remove Login
        </button>
      )}

      <div className="modal-actions">
        <button type="button" className="action-button" disabled={saving} onClick={onClose}>
          Cancel
        </button>
        <button type="button" className="action-button primary" disabled={saving} onClick={onSave}>
          {saving ? 'Saving…' : 'Save'}
        </button>
      </div>
    </Modal>
  );
}
