import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';

import { fake_bridge } from '../../test_support/fake_bridge';
import { useMetadataSources } from './useMetadataSources';

afterEach(() => {
  cleanup();
  delete window.reelwrightBridge;
});

const facts = (s: ReturnType<typeof useMetadataSources>) => [
  s.tvSource,
  s.movieSource,
  s.tmdbTokenStored,
  s.omdbKeyStored,
];

describe('the metadata sources read at opening', () => {
  test.each<[string, Record<string, unknown>, unknown[]]>([
    [
      'the stored values',
      {
        get_tmdb_token: true,
        get_omdb_api_key: false,
        get_tv_metadata_source: 'tvmaze',
        get_movie_metadata_source: 'omdb',
      },
      ['tvmaze', 'omdb', true, false],
    ],
    [
      'unknown sources and answers other than true',
      {
        get_tmdb_token: 'yes',
        get_omdb_api_key: null,
        get_tv_metadata_source: 'TVmaze',
        get_movie_metadata_source: 'tvmaze',
      },
      ['tmdb', 'tmdb', false, false],
    ],
  ])('%s', async (_, answers, expected) => {
    fake_bridge(answers);
    const { result } = renderHook(() => useMetadataSources(vi.fn()));
    expect(facts(result.current)).toEqual(['tmdb', 'tmdb', null, null]);
    await act(async () => undefined);
    expect(facts(result.current)).toEqual(expected);
    expect(result.current.get()).toMatchObject({ tvSource: expected[0], tmdbTokenStored: expected[2] });
  });

  test('failed getters mean not stored and TMDB, silently', async () => {
    const bridge = fake_bridge();
    const status = vi.fn();
    const { result } = renderHook(() => useMetadataSources(status));
    for (const name of ['get_tmdb_token', 'get_omdb_api_key', 'get_tv_metadata_source', 'get_movie_metadata_source'])
      await bridge.refuse(name, 'unreadable');
    expect(facts(result.current)).toEqual(['tmdb', 'tmdb', false, false]);
    expect(status).not.toHaveBeenCalled();
  });

  test('a getter answered after the user chose is dropped: the choice is newer', async () => {
    const bridge = fake_bridge();
    const { result } = renderHook(() => useMetadataSources(vi.fn()));
    act(() => result.current.chooseTv('omdb'));
    await bridge.answer('save_tv_metadata_source', null);
    await bridge.answer('get_tv_metadata_source', 'tvmaze');
    expect(result.current.tvSource).toBe('omdb');
    await act(async () => void result.current.saveCredentials('tok', ''));
    await bridge.answer('save_tmdb_token', null);
    await bridge.answer('get_tmdb_token', false);
    expect(result.current.tmdbTokenStored).toBe(true);
  });

  test('answers after the screen closed change nothing and show nothing', async () => {
    const bridge = fake_bridge();
    const status = vi.fn();
    const { result, unmount } = renderHook(() => useMetadataSources(status));
    act(() => result.current.chooseMovie('omdb'));
    unmount();
    await bridge.refuse('save_movie_metadata_source', 'denied');
    await bridge.answer('get_tmdb_token', true);
    expect(status).not.toHaveBeenCalled();
    expect(result.current.movieSource).toBe('omdb');
    expect(result.current.tmdbTokenStored).toBeNull();
  });
});
