import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

import { fake_bridge, type PendingCall } from '../../test_support/fake_bridge';
import { EpisodesScreen } from './EpisodesScreen';

// A bridge whose every call waits until the test answers it.
let calls: PendingCall[];
beforeEach(() => {
  calls = fake_bridge().pending;
});
afterEach(() => {
  cleanup();
  delete window.reelwrightBridge;
});

const series = () => document.getElementById('episodes-series') as HTMLInputElement;
const seasonField = () => document.getElementById('episodes-season') as HTMLInputElement;
const button = (text: string) => screen.getByRole('button', { name: text }) as HTMLButtonElement;
const status = () => document.querySelector('.episodes-status')?.textContent ?? null;
const emptyNote = () => document.querySelector('.episodes-empty-note')?.textContent ?? null;
const found = (seriesName: string, ...numbers: number[]) => ({
  status: 'found',
  seriesName,
  episodes: numbers.map((n) => ({ episodeNumber: n, title: `Title ${n}`, airDate: n % 2 ? '2010-01-0' + n : null })),
});
const answer = async (call: PendingCall, value: unknown) => act(async () => call.resolve(value));

function typeSeries(text: string) {
  fireEvent.change(series(), { target: { value: text } });
}

describe('searching', () => {
  test('the trimmed name and season are sent; a found answer shows its header and rows', async () => {
    render(<EpisodesScreen />);
    expect(emptyNote()).toBe('Search a series and season to browse its episode list.');
    typeSeries('  Breaking Bad ');
    fireEvent.change(seasonField(), { target: { value: '3' } });
    fireEvent.keyDown(series(), { key: 'Enter' });
    expect(calls.map((c) => [c.name, c.args])).toEqual([
      ['browse_episodes', { seriesQuery: 'Breaking Bad', season: 3 }],
    ]);
    expect(button('Searching…').disabled).toBe(true);
    expect(emptyNote()).toBeNull();
    await answer(calls[0], found('Breaking Bad', 7, 100));
    expect(document.querySelector('.episodes-series-name')!.textContent).toBe('Breaking Bad — Season 3');
    expect([...document.querySelectorAll('.episodes-row')].map((r) => r.textContent)).toEqual([
      '07Title 72010-01-07',
      '100Title 100',
    ]);
    expect(document.querySelectorAll('.episodes-row-date')).toHaveLength(1);
  });

  test('a blank name calls nothing and says so', () => {
    render(<EpisodesScreen />);
    typeSeries('   ');
    fireEvent.click(button('Browse'));
    expect(calls).toHaveLength(0);
    expect(status()).toBe('Enter a series name to search for.');
  });

  test.each([
    [
      'a failed answer',
      (c: PendingCall) => c.resolve({ status: 'failed', error: 'Add a TMDB token in Settings.' }),
      'Add a TMDB token in Settings.',
    ],
    [
      'a found season without episodes',
      (c: PendingCall) => c.resolve(found('Lost')),
      'Lost — no episodes found for season 1.',
    ],
    ['a rejection', (c: PendingCall) => c.reject('season must be a 32-bit integer'), 'season must be a 32-bit integer'],
  ])('%s empties the list and shows its text, not the empty note', async (_, settle, text) => {
    render(<EpisodesScreen />);
    typeSeries('Lost');
    fireEvent.click(button('Browse'));
    await answer(calls[0], found('Lost', 1));
    fireEvent.click(button('Browse'));
    await act(async () => settle(calls[1]));
    expect(status()).toBe(text);
    expect(document.querySelectorAll('.episodes-row, .episodes-results-header')).toHaveLength(0);
    expect(emptyNote()).toBeNull();
  });
});

describe('the stepper', () => {
  test('only changes the number before an answered search, then searches at once', async () => {
    render(<EpisodesScreen />);
    expect(button('−').disabled).toBe(true);
    typeSeries('Lost');
    fireEvent.click(button('+'));
    expect([seasonField().value, calls.length]).toEqual(['2', 0]);
    fireEvent.click(button('Browse'));
    await answer(calls[0], { status: 'failed', error: 'no match' });
    fireEvent.click(button('−'));
    expect(calls[1].args).toEqual({ seriesQuery: 'Lost', season: 1 });
  });

  test.each(['0', '-3', ''])('typing %j sets season 1 and keeps the text', (typed) => {
    render(<EpisodesScreen />);
    typeSeries('Lost');
    fireEvent.change(seasonField(), { target: { value: '4' } });
    fireEvent.change(seasonField(), { target: { value: typed } });
    expect(seasonField().value).toBe(typed);
    expect(button('−').disabled).toBe(true);
    fireEvent.click(button('Browse'));
    expect(calls[0].args).toEqual({ seriesQuery: 'Lost', season: 1 });
  });

  test('Enter and the stepper do nothing while a search runs', async () => {
    render(<EpisodesScreen />);
    typeSeries('Lost');
    fireEvent.click(button('Browse'));
    await answer(calls[0], found('Lost', 1));
    fireEvent.click(button('+'));
    expect(calls).toHaveLength(2);
    fireEvent.keyDown(series(), { key: 'Enter' });
    fireEvent.click(button('+'));
    fireEvent.click(button('−'));
    expect([calls.length, seasonField().value]).toEqual([2, '2']);
    await answer(calls[1], found('Lost', 1, 2));
    expect(document.querySelectorAll('.episodes-row')).toHaveLength(2);
  });

  test('an answer that arrives after the screen was left changes nothing', async () => {
    const { unmount } = render(<EpisodesScreen />);
    typeSeries('Lost');
    fireEvent.click(button('Browse'));
    unmount();
    await answer(calls[0], found('Lost', 1));
    expect(document.querySelector('.episodes-row')).toBeNull();
  });
});

describe('Copy list', () => {
  async function shown(season: string) {
    render(<EpisodesScreen />);
    typeSeries('Show');
    fireEvent.change(seasonField(), { target: { value: season } });
    fireEvent.click(button('Browse'));
    await answer(calls[0], found('Show', 3, 4));
  }

  test('copies the searched season even after the field was retyped', async () => {
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    await shown('4');
    fireEvent.change(seasonField(), { target: { value: '5' } });
    expect(document.querySelector('.episodes-series-name')!.textContent).toBe('Show — Season 4');
    await act(async () => fireEvent.click(button('Copy list')));
    expect(writeText).toHaveBeenCalledWith('Show - 4x03 - Title 3\nShow - 4x04 - Title 4');
    expect(status()).toBe('Copied 2 episode names to the clipboard.');
  });

  test('a refused clipboard says so and keeps the list', async () => {
    Object.defineProperty(navigator, 'clipboard', {
      value: { writeText: () => Promise.reject(new DOMException('denied', 'NotAllowedError')) },
      configurable: true,
    });
    await shown('12');
    await act(async () => fireEvent.click(button('Copy list')));
    expect(status()).toBe("Couldn't copy to the clipboard.");
    expect(document.querySelectorAll('.episodes-row')).toHaveLength(2);
  });
});
