import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

import { click_backdrop } from '../../test_support/backdrop';
import { fake_bridge } from '../../test_support/fake_bridge';
import { SubtitlesScreen } from './SubtitlesScreen';

const VIDEO_A = { path: '/v/Show.S01E02.mkv', name: 'Show.S01E02', ext: 'mkv' };
const VIDEO_B = { path: '/v/Other.Film.2010.mkv', name: 'Other.Film.2010', ext: 'mkv' };
const ROW = {
  fileId: 7,
  release: 'Show.S01E02.720p',
  language: '',
  downloadCount: 10,
  hearingImpaired: false,
  hd: false,
  moviehashMatch: false,
  uploader: null,
};

const click = (text: string) => fireEvent.click(screen.getByText(text));
const status = () => document.querySelector('.subtitles-status')?.textContent ?? null;
const field = (id: string) => document.getElementById(id) as HTMLInputElement;

let bridge: ReturnType<typeof fake_bridge>;

async function open_with_stored(key: boolean, username: string | null, password: boolean) {
  render(<SubtitlesScreen />);
  await bridge.answer('get_opensubtitles_api_key', key);
  await bridge.answer('get_opensubtitles_username', username);
  await bridge.answer('has_opensubtitles_password', password);
}

async function load(video: typeof VIDEO_A, episode: unknown, movie?: unknown) {
  click('Load Video File…');
  await bridge.answer('pick_files', [video]);
  await bridge.answer('guess_episode', episode);
  if (movie !== undefined) await bridge.answer('guess_movie', movie);
}

beforeEach(() => {
  bridge = fake_bridge();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  delete window.reelwrightBridge;
});

describe('search', () => {
  test('an answer for a video loaded before the latest Load is dropped', async () => {
    await open_with_stored(true, null, false);
    await load(VIDEO_A, { seriesName: 'Show', season: 1, episode: 2 });
    expect(field('subtitles-year').value).toBe('');
    click('Search Subtitles');
    const pending = bridge.take('search_subtitles');
    expect(pending.args).toEqual({ query: 'Show', season: 1, episode: 2, year: null, language: 'en' });
    await load(VIDEO_B, null, { title: 'Other Film', year: 2010 });
    expect(field('subtitles-query').value).toBe('Other Film');
    expect(field('subtitles-year').value).toBe('2010');
    expect(screen.getByText('Searching…')).toBeTruthy();
    await act(async () => pending.resolve([ROW]));
    expect(document.querySelectorAll('.subtitles-result-row')).toHaveLength(0);
    expect(screen.getByText('Search Subtitles')).toBeTruthy();
    expect(screen.queryByText('No subtitles found.')).toBeNull();
  });

  test('a rejection naming the settings opens the dialog with its inputs kept; another does not', async () => {
    await open_with_stored(false, null, false);
    fireEvent.change(field('subtitles-query'), { target: { value: 'Show' } });
    click('Search Subtitles');
    await bridge.refuse('search_subtitles', 'network error talking to OpenSubtitles: refused');
    expect(status()).toBe('network error talking to OpenSubtitles: refused');
    expect(document.querySelector('.modal-card')).toBeNull();
    expect(screen.getByText('No subtitles found.')).toBeTruthy();

    click('Subtitle Settings');
    fireEvent.change(field('opensubtitles-username'), { target: { value: 'me' } });
    click('Cancel');
    click('Search Subtitles');
    await bridge.refuse('search_subtitles', 'Add a free OpenSubtitles API key in Fetch Data Settings first.');
    expect(field('opensubtitles-username').value).toBe('me');
  });

  test('an empty title makes no call', async () => {
    await open_with_stored(true, null, false);
    fireEvent.change(field('subtitles-query'), { target: { value: '   ' } });
    click('Search Subtitles');
    expect(status()).toBe('Enter a title to search for first.');
    expect(bridge.pending).toHaveLength(0);
  });
});

describe('download', () => {
  test('saves beside the video the rows were found for, in the chosen language when the row has none', async () => {
    await open_with_stored(true, 'me', true);
    await load(VIDEO_A, null, null);
    expect(field('subtitles-query').value).toBe('Show.S01E02');
    fireEvent.change(field('subtitles-language'), { target: { value: 'de' } });
    click('Search Subtitles');
    await bridge.answer('search_subtitles', [ROW, { ...ROW, fileId: 8, language: 'fr' }]);
    const [first, second] = screen.getAllByText('Download');
    fireEvent.click(first);
    fireEvent.click(second);
    expect(screen.getAllByText('Download')).toHaveLength(1); // only the row started last is marked
    const a = bridge.take('download_subtitle');
    const b = bridge.take('download_subtitle');
    expect(a.args).toEqual({ fileId: 7, videoPath: VIDEO_A.path, language: 'de' });
    expect(b.args).toEqual({ fileId: 8, videoPath: VIDEO_A.path, language: 'fr' });
    await act(async () =>
      b.resolve({ savedPath: '/v/Show.S01E02.fr.srt', remainingDownloads: 3, allowedDownloads: 5 }),
    );
    expect(status()).toBe('Saved Show.S01E02.fr.srt (3/5 OpenSubtitles downloads left today).');
    await act(async () =>
      a.reject(
        "Add your OpenSubtitles account login in Fetch Data Settings first - downloading needs it, even though searching doesn't.",
      ),
    );
    expect(screen.getAllByText('Download')).toHaveLength(2);
    expect(document.querySelector('.modal-title')?.textContent).toBe('Subtitle Settings');
  });

  test('without a loaded video nothing is called', async () => {
    await open_with_stored(true, null, false);
    fireEvent.change(field('subtitles-query'), { target: { value: 'Show' } });
    click('Search Subtitles');
    await bridge.answer('search_subtitles', [ROW]);
    click('Download');
    expect(status()).toBe('Load a video file first — a subtitle needs somewhere to be saved next to.');
    expect(bridge.pending).toHaveLength(0);
  });
});

describe('settings dialog', () => {
  const placeholder = (id: string) => field(id).placeholder;

  test('placeholders and remove buttons follow what is stored', async () => {
    await open_with_stored(true, 'me', false);
    click('Subtitle Settings');
    expect(placeholder('opensubtitles-key')).toBe('•••••••••• (already saved — enter a new key to replace it)');
    expect(placeholder('opensubtitles-username')).toBe('already saved — enter a new username to replace it');
    expect(placeholder('opensubtitles-password')).toBe('Your OpenSubtitles password');
    expect(screen.getByText('Remove API Key')).toBeTruthy();
    click('Remove Login');
    await bridge.answer('save_opensubtitles_login', null);
    expect(status()).toBe('OpenSubtitles login removed.');
    expect(screen.queryByText('Remove Login')).toBeNull();
    expect(placeholder('opensubtitles-username')).toBe('Your OpenSubtitles username');
  });

  test('Save stores the key, then the login as typed, and sets only the flags given', async () => {
    await open_with_stored(false, null, false);
    click('Subtitle Settings');
    fireEvent.change(field('opensubtitles-key'), { target: { value: ' k ' } });
    fireEvent.change(field('opensubtitles-password'), { target: { value: ' p ' } });
    click('Save');
    expect(screen.getByText('Saving…')).toBeTruthy();
    expect((await bridge.answer('save_opensubtitles_api_key', null)).args).toEqual({ key: 'k' });
    expect((await bridge.answer('save_opensubtitles_login', null)).args).toEqual({ username: '', password: ' p ' });
    expect(status()).toBe('Subtitle settings saved.');
    click('Subtitle Settings');
    expect(placeholder('opensubtitles-key')).toMatch(/already saved/);
    expect(placeholder('opensubtitles-username')).toBe('Your OpenSubtitles username');
    expect(placeholder('opensubtitles-password')).toMatch(/already saved/);
    expect(field('opensubtitles-password').value).toBe('');
  });

  test('a failed save keeps the dialog and its inputs, and what was saved before stays counted', async () => {
    await open_with_stored(false, null, false);
    click('Subtitle Settings');
    fireEvent.change(field('opensubtitles-key'), { target: { value: 'k' } });
    fireEvent.change(field('opensubtitles-username'), { target: { value: 'me' } });
    click('Save');
    await bridge.answer('save_opensubtitles_api_key', null);
    await bridge.refuse('save_opensubtitles_login', 'disk full');
    expect(status()).toBe("Couldn't save: disk full");
    expect(field('opensubtitles-username').value).toBe('me');
    expect(screen.getByText('Remove API Key')).toBeTruthy();
    expect(screen.queryByText('Remove Login')).toBeNull();
  });

  test('blank inputs close the dialog without a call; the backdrop does not close it while saving', async () => {
    await open_with_stored(false, null, false);
    click('Subtitle Settings');
    fireEvent.change(field('opensubtitles-key'), { target: { value: '  ' } });
    click('Save');
    expect(document.querySelector('.modal-overlay')).toBeNull();
    expect(bridge.pending).toHaveLength(0);

    click('Subtitle Settings');
    fireEvent.change(field('opensubtitles-key'), { target: { value: 'k' } });
    click('Save');
    click_backdrop();
    expect(document.querySelector('.modal-overlay')).not.toBeNull();
    await bridge.answer('save_opensubtitles_api_key', null);
    expect(document.querySelector('.modal-overlay')).toBeNull();
  });
});

test('a message clears 5 s after it was first shown, and never clears a later one', async () => {
  vi.useFakeTimers();
  await open_with_stored(true, null, false);
  click('Search Subtitles');
  act(() => vi.advanceTimersByTime(3000));
  click('Search Subtitles');
  act(() => vi.advanceTimersByTime(2000));
  expect(status()).toBeNull();

  click('Search Subtitles');
  act(() => vi.advanceTimersByTime(4000));
  click('Subtitle Settings');
  fireEvent.change(field('opensubtitles-key'), { target: { value: 'k' } });
  click('Save');
  await bridge.answer('save_opensubtitles_api_key', null);
  act(() => vi.advanceTimersByTime(1500));
  expect(status()).toBe('Subtitle settings saved.');
});
