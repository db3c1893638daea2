// Subtitle Settings: the OpenSubtitles API key and account login. A stored
// credential is never shown, only whether one is stored.
import { DialogMessage } from '../../components/DialogMessage';
import { Modal } from '../../components/Modal';
import { SecretField } from '../../components/SecretField';
import type { CredentialInputs } from '../../model/subtitles';

// What the dialog's own messages are shown as, so that it shows them.
export const SETTINGS_MESSAGES = 'settings';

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

// The credential rows' fixed parts.
const FIELDS = {
  key: {
    id: 'opensubtitles-key',
    label: 'OpenSubtitles API Key',
    noun: 'key',
    placeholder: 'Paste your OpenSubtitles API key here',
  },
  username: {
    id: 'opensubtitles-username',
    label: 'OpenSubtitles Username',
    noun: 'username',
    placeholder: 'Your OpenSubtitles username',
  },
  password: {
    id: 'opensubtitles-password',
    label: 'OpenSubtitles Password',
    noun: 'password',
    placeholder: 'Your OpenSubtitles password',
  },
};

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
    ...FIELDS[name],
    stored: stored[name],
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
        {...field('key')}
        remove={stored.key && { label: 'Remove API Key', disabled: saving, onClick: onRemoveKey }}
      />
      <SecretField {...field('username')} plain />
      <SecretField
        {...field('password')}
        remove={
          (stored.username || stored.password) && { label: 'Remove Login', disabled: saving, onClick: onRemoveLogin }
        }
      />

      <DialogMessage operations={[SETTINGS_MESSAGES]} />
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
