// Match, Fetch Data and Hash Files: each asks the program, then hands the
// answer to its rule in the model and shows the count. Match runs a quiet
// Fetch Data after it; the busy flags keep the three from overlapping.
import { useCallback } from 'react';

import type { OperationStatus } from '../../hooks/useStatusLine';
import { useCommand } from '../../hooks/useCommand';
import { error_text } from '../../model/error_text';
import { local_scan } from '../../model/local_scan';
import type { EpisodeFetchResult, MovieFetchResult, NamingHashes } from '../../model/records';
import {
  fetch_plan,
  hash_outcome,
  match_outcome,
  merge_fetch_answers,
  missing_credentials,
  real_items,
} from '../../model/rename_steps';
import { TEXTS, missing_credential_status } from '../../model/rename_texts';
import type { MetadataSources } from './useMetadataSources';
import type { RenameStore } from './useRenameStore';

export type StepOperation = 'match' | 'fetch' | 'chain' | 'hash';

export interface RenameStepsHost {
  store: RenameStore;
  sources: Pick<MetadataSources, 'get'>;
  status: OperationStatus<StepOperation>['show'];
  clearAfter: OperationStatus<StepOperation>['clearAfter'];
  // Fetch Data Settings, for a credential the fetch lacks.
  openFetchSettings: (emptyFields: boolean) => void;
}

export interface RenameSteps {
  match: () => Promise<void>;
  fetchData: () => Promise<void>;
  hash: () => Promise<void>;
}

export function useRenameSteps({
  store,
  sources,
  status,
  clearAfter,
  openFetchSettings,
}: RenameStepsHost): RenameSteps {
  const { dispatch, get } = store;
  const facts = sources.get;
  const cmd = useCommand();

  // Resolves whether anything was matched.
  const scan = useCallback(async (): Promise<boolean> => {
    const scanned = real_items(get().items);
    if (scanned.length === 0) {
      status('match', TEXTS.matchNothing, 3200);
      return false;
    }
    const result = await local_scan(
      cmd.invoke,
      scanned.map((i) => ({ path: i.id, filename: i.originalName })),
    );
    const outcome = match_outcome(scanned, result);
    dispatch({ type: 'update items', update: outcome.update });
    if (outcome.tv > 0) dispatch({ type: 'switch tv scheme', moment: 'match' });
    status('match', outcome.text);
    return true;
  }, [dispatch, get, status, cmd]);

  // Resolves whether there was anything to do. `quiet` is the run after
  // Match: no message when nothing qualifies, no dialog on a missing credential.
  const fetch = useCallback(
    async (quiet: boolean): Promise<boolean> => {
      const plan = fetch_plan(get().items);
      const sent = plan.tv.length + plan.movies.length;
      if (sent === 0) {
        if (!quiet) status('fetch', TEXTS.fetchNothing, 4000);
        return false;
      }
      const missing = missing_credentials(plan, facts());
      if (missing.tmdb || missing.omdb) {
        status('fetch', missing_credential_status(missing.tmdb, missing.omdb), 4000);
        if (!quiet) openFetchSettings(false);
        return true;
      }
      dispatch({ type: 'busy', flag: 'fetching', on: true });
      try {
        const [tvRows, movieRows] = await Promise.all([
          plan.tv.length > 0 ? cmd.invoke<EpisodeFetchResult[]>('fetch_metadata', { items: plan.tv }) : [],
          plan.movies.length > 0 ? cmd.invoke<MovieFetchResult[]>('fetch_movie_metadata', { items: plan.movies }) : [],
        ]);
        const outcome = merge_fetch_answers(tvRows, movieRows, sent);
        dispatch({ type: 'update items', update: outcome.update });
        if (outcome.found > 0) dispatch({ type: 'switch tv scheme', moment: 'fetch' });
        status('fetch', outcome.text, 5000);
      } catch (e) {
        status('fetch', TEXTS.fetchFailed(error_text(e)), 5000);
      } finally {
        dispatch({ type: 'busy', flag: 'fetching', on: false });
      }
      return true;
    },
    [dispatch, get, facts, status, openFetchSettings, cmd],
  );

  const match = useCallback(async () => {
    dispatch({ type: 'busy', flag: 'matching', on: true });
    try {
      if (!(await scan())) return;
      if (!(await fetch(true))) clearAfter('chain', 4000);
    } finally {
      dispatch({ type: 'busy', flag: 'matching', on: false });
    }
  }, [dispatch, scan, fetch, clearAfter]);

  const fetchData = useCallback(async () => {
    await fetch(false);
  }, [fetch]);

  const hash = useCallback(async () => {
    const sent = real_items(get().items);
    if (sent.length === 0) {
      status('hash', TEXTS.hashNothing, 3200);
      return;
    }
    dispatch({ type: 'busy', flag: 'hashing', on: true });
    try {
      const rows = await cmd.invoke<NamingHashes[]>('compute_naming_hashes', { paths: sent.map((i) => i.id) });
      const outcome = hash_outcome(rows ?? [], sent.length);
      dispatch({ type: 'merge bindings', keys: outcome.keys });
      status('hash', outcome.text, 5000);
    } catch (e) {
      status('hash', TEXTS.hashFailed(error_text(e)), 5000);
    } finally {
      dispatch({ type: 'busy', flag: 'hashing', on: false });
    }
  }, [dispatch, get, status, cmd]);

  return { match, fetchData, hash };
}
