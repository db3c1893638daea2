// Fetch Data Settings: the TV and movie sources, which take effect at once,
// and the TMDB token and OMDb key, which the page only ever sends and never
// reads back.
import { DialogMessage } from '../../components/DialogMessage';
import { Modal } from '../../components/Modal';
import { SecretField } from '../../components/SecretField';
import { SegmentedControl } from '../../components/SegmentedControl';
import { useFocusReturn } from '../../hooks/useFocusReturn';
import { SOURCES_OPERATIONS } from './useMetadataSources';
import { MOVIE_SOURCES, TV_SOURCES } from '../../model/fetch_sources';
import type { MovieMetadataSource, TvMetadataSource } from '../../model/records';

const TV_OPTIONS = TV_SOURCES.map(({ value, button }) => ({ value, label: button }));
const MOVIE_OPTIONS = MOVIE_SOURCES.map(({ value, button }) => ({ value, label: button }));

// The credential rows' fixed parts.
const FIELDS = {
  token: {
    id: 'tmdb-token',
    label: 'TMDB API Read Access Token',
    noun: 'token',
    placeholder: 'Paste your TMDB token here',
  },
  key: { id: 'omdb-key', label: 'OMDb API Key', noun: 'key', placeholder: 'Paste your OMDb key here' },
};

export const TMDB_ADDRESS = 'https://www.themoviedb.org/';
export const OMDB_KEY_ADDRESS = 'https://www.omdbapi.com/apikey.aspx';

export interface FetchDataSettingsDialogProps {
  tvSource: TvMetadataSource;
  movieSource: MovieMetadataSource;
  onTvSource: (source: TvMetadataSource) => void;
  onMovieSource: (source: MovieMetadataSource) => void;
  // Whether a token or key is stored: undecided counts as not stored.
  tokenStored: boolean;
  keyStored: boolean;
  token: string;
  apiKey: string;
  onToken: (text: string) => void;
  onApiKey: (text: string) => void;
  saving: boolean;
  onSave: () => void;
  onRemoveToken: () => void;
  onRemoveKey: () => void;
  onCancel: () => void;
}

export function FetchDataSettingsDialog(props: FetchDataSettingsDialogProps) {
  const { saving } = props;
  const close = () => {
    if (!saving) props.onCancel();
  };
  // The buttons are disabled while saving, and a removed credential has no
  // remove button: the focus comes back to the pressed one, or to its field.
  const holdFocus = useFocusReturn();
  const pressed = (run: () => void, field?: string) => (e: { currentTarget: HTMLElement }) => {
    holdFocus(e.currentTarget, field === undefined ? undefined : () => document.getElementById(field));
    run();
  };
  const tvDescription = TV_SOURCES.find((s) => s.value === props.tvSource)?.description;
  const movieDescription = MOVIE_SOURCES.find((s) => s.value === props.movieSource)?.description;
  return (
    <Modal onClose={close} compact className="fetch-settings-dialog">
      <div className="modal-title">Fetch Data Settings</div>
      <label className="modal-field-label">TV episode source</label>
      <SegmentedControl
        label="Which source Fetch Data uses for TV episodes"
        options={TV_OPTIONS}
        value={props.tvSource}
        onChange={props.onTvSource}
      />
      <p className="modal-subtitle">{tvDescription}</p>
      <label className="modal-field-label">Movie source</label>
      <SegmentedControl
        label="Which source Fetch Data uses for movies"
        options={MOVIE_OPTIONS}
        value={props.movieSource}
        onChange={props.onMovieSource}
      />
      <p className="modal-subtitle">{movieDescription} TVmaze isn't an option here — it has no movie catalog.</p>
      <p className="modal-subtitle">
        Get a free <strong>API Read Access Token</strong> from your{' '}
        <a href={TMDB_ADDRESS} target="_blank" rel="noreferrer noopener">
          TMDB
        </a>{' '}
        account under Settings → API, and/or a free API key from{' '}
        <a href={OMDB_KEY_ADDRESS} target="_blank" rel="noreferrer noopener">
          OMDb
        </a>
        , then paste whichever one(s) you need below. Each credential is stored locally on this machine and never leaves
        it except to call that source directly.
      </p>
      <SecretField
        {...FIELDS.token}
        stored={props.tokenStored}
        value={props.token}
        onChange={props.onToken}
        remove={
          props.tokenStored && {
            label: 'Remove TMDB Token',
            disabled: saving,
            onClick: pressed(props.onRemoveToken, FIELDS.token.id),
          }
        }
      />
      <SecretField
        {...FIELDS.key}
        stored={props.keyStored}
        value={props.apiKey}
        onChange={props.onApiKey}
        remove={
          props.keyStored && {
            label: 'Remove OMDb Key',
            disabled: saving,
            onClick: pressed(props.onRemoveKey, FIELDS.key.id),
          }
        }
      />
      <DialogMessage operations={SOURCES_OPERATIONS} />
      <div className="modal-actions">
        <button type="button" className="action-button" disabled={saving} onClick={close}>
          Cancel
        </button>
        <button type="button" className="action-button primary" disabled={saving} onClick={pressed(props.onSave)}>
          {saving ? 'Saving…' : 'Save'}
        </button>
      </div>
    </Modal>
  );
}
