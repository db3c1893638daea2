import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, test, vi } from 'vitest';

import { fake_bridge } from '../../test_support/fake_bridge';
import { FilterScreen } from './FilterScreen';

const entry = (file: string) => {
  const dot = file.lastIndexOf('.');
  return { path: `/v/${file}`, name: dot < 0 ? file : file.slice(0, dot), ext: dot < 0 ? '' : file.slice(dot + 1) };
};
const TV = [entry('Show.S01E01.mkv'), entry('Show.S02E01.mkv')];
const MOVIE = entry('Heat.1995.mp4');

// Guesses by file name; the probe call waits for the test.
const GUESSES = {
  guess_episode: ({ filename }: Record<string, unknown>) => {
    const m = /S(\d+)E(\d+)/.exec(String(filename));
    return m ? { seriesName: 'Show', season: Number(m[1]), episode: Number(m[2]) } : null;
  },
  guess_movie: ({ filename }: Record<string, unknown>) =>
    String(filename).startsWith('Heat') ? { title: 'Heat', year: 1995 } : null,
  guess_release_info: () => {
    throw 'guesser failed';
  },
};

const rows = () => [...document.querySelectorAll('.filter-row')].map((r) => r.textContent);
const chips = (group: string) =>
  [...document.querySelectorAll(`[aria-label="${group}"] .filter-chip`)].map((c) => c.textContent);
const header = () => document.querySelector('.filter-match-count')?.textContent;

afterEach(() => {
  cleanup();
  delete window.reelwrightBridge;
});

async function load(bridge: ReturnType<typeof fake_bridge>, files: ReturnType<typeof entry>[]) {
  fireEvent.click(screen.getByText('Load Files…'));
  await bridge.answer('pick_files', files);
}

test('a scan fills the chips and rows; the season filter lists one season and goes with the TV chip', async () => {
  const bridge = fake_bridge(GUESSES);
  render(<FilterScreen />);
  await load(bridge, [...TV, MOVIE]);
  expect(header()).toBe('Scanning…');
  expect(chips('Filter by media kind')).toEqual([]);
  const probe = bridge.take('probe_media_files');
  expect(probe.args).toEqual({ paths: ['/v/Show.S01E01.mkv', '/v/Show.S02E01.mkv', '/v/Heat.1995.mp4'] });
  await act(async () => probe.reject('probe failed'));

  expect(chips('Filter by extension')).toEqual(['MKV', 'MP4']);
  expect(chips('Filter by media kind')).toEqual(['TV', 'Movies']);
  expect(chips('Filter by resolution')).toEqual([]); // nothing known: the row is hidden
  expect(header()).toBe('3 of 3 files match');
  expect(rows()).toEqual(['Show.S01E01.mkvShow · S01E01', 'Show.S02E01.mkvShow · S02E01', 'Heat.1995.mp4Heat (1995)']);
  expect(screen.getByText('Scanned 3 files locally (no network calls).')).toBeTruthy();

  const season = () => screen.queryByPlaceholderText('any') as HTMLInputElement | null;
  fireEvent.change(season()!, { target: { value: '2' } });
  expect(rows()).toEqual(['Show.S02E01.mkvShow · S02E01']);
  fireEvent.click(screen.getByText('TV'));
  expect(season()).toBeNull();
  expect(rows()).toEqual(['Heat.1995.mp4Heat (1995)']);
  fireEvent.click(screen.getByText('TV'));
  expect(season()!.value).toBe('');

  fireEvent.click(screen.getByText('MKV'));
  fireEvent.click(screen.getByText('MP4'));
  expect(screen.getByText('No files match the current filters.')).toBeTruthy();
  expect((screen.getByText('Copy File Paths') as HTMLButtonElement).disabled).toBe(true);
});

test('only the newest scan applies: records of an earlier Load never replace those of the files now loaded', async () => {
  const bridge = fake_bridge(GUESSES);
  render(<FilterScreen />);
  await load(bridge, TV);
  const first = bridge.take('probe_media_files');
  await load(bridge, [MOVIE]);
  await bridge.answer('probe_media_files', [
    { path: MOVIE.path, probe: { container: 'MP4', resolution: '1080p', videoCodec: null } },
  ]);
  await act(async () => first.resolve([]));
  expect(rows()).toEqual(['Heat.1995.mp4Heat (1995) · 1080p']);
  expect(chips('Filter by resolution')).toEqual(['1080p']);
  expect(screen.getByText('Scanned 1 file locally (1 probed from file; no network calls).')).toBeTruthy();
});

test('Copy File Paths writes the matching paths, one a line, or says the clipboard refused', async () => {
  const writeText = vi.fn(() => Promise.resolve());
  Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
  const bridge = fake_bridge({ ...GUESSES, probe_media_files: [] });
  render(<FilterScreen />);
  await load(bridge, [...TV, MOVIE]);
  fireEvent.change(screen.getByPlaceholderText("e.g. director's cut"), { target: { value: ' s0 ' } });
  await act(async () => fireEvent.click(screen.getByText('Copy File Paths')));
  expect(writeText).toHaveBeenCalledWith('/v/Show.S01E01.mkv\n/v/Show.S02E01.mkv');
  expect(screen.getByText('Copied 2 file paths to the clipboard.')).toBeTruthy();

  writeText.mockImplementation(() => Promise.reject(new Error('denied')));
  await act(async () => fireEvent.click(screen.getByText('Copy File Paths')));
  expect(screen.getByText("Couldn't copy to the clipboard.")).toBeTruthy();
});
