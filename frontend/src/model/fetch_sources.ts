// The metadata sources Fetch Data can use, with their labels.

import type { MovieMetadataSource, TvMetadataSource } from './records';

interface SourceLabel<T> {
  value: T;
  button: string;
  description: string;
}

export const TV_SOURCES: readonly SourceLabel<TvMetadataSource>[] = [
  {
    value: 'tmdb',
    button: 'TMDB',
    description: 'Uses TheMovieDB for TV episode titles and air dates — needs the TMDB API token below.',
  },
  {
    value: 'tvmaze',
    button: 'TVmaze',
    description: 'Uses TVmaze for TV episode titles and air dates — free, no API token needed at all.',
  },
  {
    value: 'omdb',
    button: 'OMDb',
    description: 'Uses OMDb for TV episode titles and air dates — needs the OMDb API key below.',
  },
];

export const MOVIE_SOURCES: readonly SourceLabel<MovieMetadataSource>[] = [
  {
    value: 'tmdb',
    button: 'TMDB',
    description: 'Uses TheMovieDB for movie titles and release dates — needs the TMDB API token below.',
  },
  {
    value: 'omdb',
    button: 'OMDb',
    description: 'Uses OMDb for movie titles and release dates — needs the OMDb API key below.',
  },
];

// The source to show once the store refused to save `refused`. Fetch Data
// reads its source from the store, so the page shows the one stored again
// rather than a choice that is not used; a later pick shown by then stays,
// as its own save decides.
export function source_after_refused_save<T extends string>(shown: T, refused: T, stored: T): T {
  return shown === refused ? stored : shown;
}
