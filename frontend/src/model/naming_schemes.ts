// The two naming schemes' defaults and the TV scheme's switches while the
// user has stored none of their own.

export const DEFAULT_TV_SCHEME = '{show name} - {season number}x{episode number} - {episode name}';
export const DEFAULT_MOVIE_SCHEME = '{movie name} ({year})';
const MATCHED_TV_SCHEME = '{show name} - {season number}x{episode number}';

export type SwitchMoment = 'load' | 'match' | 'fetch';

const SWITCHES: Record<SwitchMoment, [from: string, to: string]> = {
  load: [DEFAULT_TV_SCHEME, '{name}'],
  match: ['{name}', MATCHED_TV_SCHEME],
  fetch: [MATCHED_TV_SCHEME, DEFAULT_TV_SCHEME],
};

// The whole text is compared exactly, so a scheme the user typed is never
// replaced, not even one that equals a switch text only after trimming.
export function switched_tv_scheme(moment: SwitchMoment, scheme: string, storedAtOpening: boolean): string {
  if (storedAtOpening) return scheme;
  const [from, to] = SWITCHES[moment];
  return scheme === from ? to : scheme;
}

// The previewed file name: the rendered text and, when there is one, the extension.
export const preview_name = (rendered: string, ext: string): string => (ext === '' ? rendered : `${rendered}.${ext}`);
