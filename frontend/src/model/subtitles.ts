// The Subtitles screen's rules: the fields a loaded video fills in, the
// search arguments read from them, and the texts of result rows and
// downloads.
import type { EpisodeGuess, MovieGuess } from './records';

export interface SubtitleLanguage {
  code: string;
  label: string;
}

export const SUBTITLE_LANGUAGES: readonly SubtitleLanguage[] = [
  { code: 'en', label: 'English' },
  { code: 'es', label: 'Spanish' },
  { code: 'fr', label: 'French' },
  { code: 'de', label: 'German' },
  { code: 'it', label: 'Italian' },
  { code: 'pt', label: 'Portuguese' },
  { code: 'pt-BR', label: 'Portuguese (Brazil)' },
  { code: 'nl', label: 'Dutch' },
  { code: 'sv', label: 'Swedish' },
  { code: 'pl', label: 'Polish' },
  { code: 'ru', label: 'Russian' },
  { code: 'ja', label: 'Japanese' },
  { code: 'ko', label: 'Korean' },
  { code: 'zh-CN', label: 'Chinese (Simplified)' },
  { code: 'ar', label: 'Arabic' },
];

export const DEFAULT_SUBTITLE_LANGUAGE = 'en';

export interface SubtitleSearchRow {
  fileId: number;
  release: string;
  language: string;
  downloadCount: number;
  hearingImpaired: boolean;
  hd: boolean;
  moviehashMatch: boolean;
  uploader: string | null;
}

export interface SubtitleDownloadResult {
  savedPath: string;
  remainingDownloads: number;
  allowedDownloads: number;
}

export interface SearchFields {
  title: string;
  season: string;
  episode: string;
  year: string;
}

export const EMPTY_FIELDS: SearchFields = { title: '', season: '', episode: '', year: '' };

// What a loaded video puts in the four fields: its episode guess, else its
// movie guess, else the file name without its extension as the title.
export function fields_from_guesses(
  stem: string,
  episode: EpisodeGuess | null,
  movie: MovieGuess | null,
): SearchFields {
  if (episode) {
    return { title: episode.seriesName, season: String(episode.season), episode: String(episode.episode), year: '' };
  }
  if (movie) {
    return { title: movie.title, season: '', episode: '', year: movie.year === null ? '' : String(movie.year) };
  }
  return { ...EMPTY_FIELDS, title: stem };
}

const DECIMAL = /^[+-]?(\d+(\.\d*)?|\.\d+)$/;

// A field's trimmed text as a number; empty, or not a decimal number, is
// none. Negative, fractional or too large numbers are sent as they read: the
// command refuses them with its own text.
export function field_number(text: string): number | null {
  const trimmed = text.trim();
  return DECIMAL.test(trimmed) ? Number(trimmed) : null;
}

export interface SearchArguments {
  query: string;
  season: number | null;
  episode: number | null;
  year: number | null;
  language: string;
}

// The arguments of a search, or null when there is no title to search for.
export function search_arguments(fields: SearchFields, language: string): SearchArguments | null {
  const query = fields.title.trim();
  if (!query) return null;
  return {
    query,
    season: field_number(fields.season),
    episode: field_number(fields.episode),
    year: field_number(fields.year),
    language,
  };
}

// A row without a language of its own is saved under the chosen one.
export function download_language(row: SubtitleSearchRow, chosen: string): string {
  return row.language || chosen;
}

export function download_message(result: SubtitleDownloadResult): string {
  const file = result.savedPath.slice(
    Math.max(result.savedPath.lastIndexOf('\\'), result.savedPath.lastIndexOf('/')) + 1,
  );
  return `Saved ${file} (${result.remainingDownloads}/${result.allowedDownloads} OpenSubtitles downloads left today).`;
}

// The service's credential failures all point the user at the settings.
export function asks_for_settings(error: string): boolean {
  return error.toLowerCase().includes('settings');
}

export interface Badge {
  text: string;
  strong: boolean;
}

export function row_badges(row: SubtitleSearchRow): Badge[] {
  const badges: Badge[] = [{ text: row.language, strong: false }];
  if (row.hd) badges.push({ text: 'HD', strong: false });
  if (row.moviehashMatch) badges.push({ text: 'Hash match', strong: true });
  if (row.hearingImpaired) badges.push({ text: 'HI', strong: false });
  return badges;
}

// "by someone — 12,345 downloads", the count grouped as the locale writes it.
// The meta line: "by {uploader} — " when the uploader is a non-empty text,
// then the download count. The uploader is the service's text, so the screen
// shows it isolated from the rest of the line.
export interface RowMeta {
  uploader: string | null;
  downloads: string;
}

export function row_meta(row: SubtitleSearchRow, locale?: string): RowMeta {
  return {
    uploader: row.uploader ? row.uploader : null,
    downloads: `${new Intl.NumberFormat(locale).format(row.downloadCount)} downloads`,
  };
}

export interface CredentialInputs {
  key: string;
  username: string;
  password: string;
}

export const EMPTY_CREDENTIALS: CredentialInputs = { key: '', username: '', password: '' };

export interface CredentialSave {
  // The trimmed key to store, when one was typed.
  key: string | null;
  // The login as typed, when a user name or a password was typed.
  login: { username: string; password: string } | null;
}

// What Save stores; null when every input is blank and nothing is called.
export function credential_save(inputs: CredentialInputs): CredentialSave | null {
  const key = inputs.key.trim();
  const hasLogin = inputs.username.trim() !== '' || inputs.password.trim() !== '';
  if (!key && !hasLogin) return null;
  return {
    key: key || null,
    login: hasLogin ? { username: inputs.username, password: inputs.password } : null,
  };
}
