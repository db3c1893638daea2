// Subtitle Settings: the OpenSubtitles API key and account login. A stored
// credential is never shown, only whether one is stored.
import { Modal } from '../../components/Modal';
import { SecretField } from '../../components/SecretField';
import type { CredentialInputs } from '../../model/subtitles';

export interface StoredCredentials {
  key: boolean;
  username: boolean;
  password: boolean;
}

export interface SubtitleSettingsDialogProps {
  stored: StoredCredentials;
  inputs: CredentialInputs;
  onInputs: (inputs: CredentialInputs) => void;
  saving: boolean;
  onSave: () => void;
  onRemoveKey: () => void;
  onRemoveLogin: () => void;
  onClose: () => void;
}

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
    onChange: (text: string) => onInputs({ ...inputs, [name]: text }),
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

      <SecretField
        id="opensubtitles-key"
        label="OpenSubtitles API Key"
        noun="key"
        stored={stored.key}
        placeholder="Paste your OpenSubtitles API key here"
        {...field('key')}
        remove={stored.key && { label: 'Remove API Key', disabled: saving, onClick: onRemoveKey }}
      />
      <SecretField
        id="opensubtitles-username"
        label="OpenSubtitles Username"
        noun="username"
        stored={stored.username}
        placeholder="Your OpenSubtitles username"
        plain
        {...field('username')}
      />
      <SecretField
        id="opensubtitles-password"
        label="OpenSubtitles Password"
        noun="password"
        stored={stored.password}
        placeholder="Your OpenSubtitles password"
        {...field('password')}
        remove={(stored.username || stored.password) && { label: 'Remove Login', disabled: saving, onClick: onRemoveLogin }}
      />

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
