import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, test } from 'vitest';

import { fake_bridge } from '../../test_support/fake_bridge';
import { ListScreen } from './ListScreen';

const A = { path: '/v/Show.S01E02.mkv', name: 'Show.S01E02', ext: 'mkv' };
const B = { path: '/v/notes', name: 'notes', ext: '' };

// Renders {name}, {n} and {ext} only; any other format fails to compile.
function render_expression({ expression, bindings }: Record<string, unknown>) {
  const b = bindings as Record<string, string>;
  const out = String(expression).replace(/\{(\w+)\}/g, (_, k) => b[k] ?? '');
  if (out.includes('{') || out.includes('}')) throw `syntax error in expression \`${expression}\`: missing '}'`;
  if (out === '') throw `expression yields empty value: ${expression}`;
  return out;
}

const GUESSES = {
  guess_episode: ({ filename }: Record<string, unknown>) =>
    String(filename).includes('S01E02') ? { seriesName: 'Show', season: 1, episode: 2 } : null,
  guess_movie: null,
  guess_release_info: null,
};

const lines = () => [...document.querySelectorAll('.list-row-line')].map((l) => l.textContent);
const count = () => document.querySelector('.list-match-count')?.textContent;
const type = (text: string) => fireEvent.change(document.getElementById('list-format')!, { target: { value: text } });

afterEach(() => {
  cleanup();
  delete window.reelwrightBridge;
});

test('rows render with the name at once, then with the scanned bindings; a format error shows once', async () => {
  const bridge = fake_bridge({ ...GUESSES, render_expression });
  render(<ListScreen />);
  fireEvent.click(screen.getByText('Load Files…'));
  await bridge.answer('pick_files', [A, B]);
  expect(count()).toBe('Scanning…');
  expect(lines()).toEqual(['Show.S01E02', 'notes']);

  type('{n}');
  expect(lines()).toEqual(['Show.S01E02', 'notes']); // until the pass completes
  await act(async () => undefined);
  expect(lines()).toEqual(['(empty)', '(empty)']);
  await bridge.answer('probe_media_files', []);
  expect(lines()).toEqual(['Show', '(empty)']);
  expect(count()).toBe('1 of 2 lines rendered');
  expect(document.querySelector('.list-error')?.textContent).toBe('expression yields empty value: {n}');
  expect(screen.getByText('Scanned 2 files locally (1 matched; no network calls).')).toBeTruthy();

  type('{n');
  await act(async () => undefined);
  expect(lines()).toEqual(['(empty)', '(empty)']);
  expect(document.querySelectorAll('.list-error')).toHaveLength(1);
  expect(count()).toBe('0 of 2 lines rendered');
});

test('typing while a pass runs: only the newest format is rendered, the ones between are never sent', async () => {
  const bridge = fake_bridge(GUESSES);
  render(<ListScreen />);
  fireEvent.click(screen.getByText('Load Files…'));
  await bridge.answer('pick_files', [A]);
  bridge.take('probe_media_files'); // the scan stays out of the way
  await bridge.answer('render_expression', 'first');
  expect(lines()).toEqual(['first']);
  type('{e');
  type('{ex');
  type('{ext}');
  expect(bridge.pending.map((c) => c.args.expression)).toEqual(['{e']);
  await bridge.answer('render_expression', 'stale');
  expect(lines()).toEqual(['first']);
  const newest = bridge.take('render_expression');
  expect(newest.args.expression).toBe('{ext}');
  expect(bridge.pending).toHaveLength(0);
  await act(async () => newest.resolve('mkv'));
  expect(lines()).toEqual(['mkv']);
});

test('an earlier scan never replaces the bindings of the files now loaded', async () => {
  const bridge = fake_bridge({ ...GUESSES, render_expression });
  render(<ListScreen />);
  fireEvent.click(screen.getByText('Load Files…'));
  await bridge.answer('pick_files', [A]);
  const first = bridge.take('probe_media_files');
  fireEvent.click(screen.getByText('Load Files…'));
  await bridge.answer('pick_files', [B]);
  await bridge.answer('probe_media_files', []);
  await act(async () => first.resolve([]));
  type('{name}.{ext}{n}');
  await act(async () => undefined);
  expect(lines()).toEqual(['notes.']);
  expect(screen.getByText('Scanned 1 file locally (0 matched; no network calls).')).toBeTruthy();
});

test('copy and export send every line, empty ones included, with no final line feed', async () => {
  let copied = '';
  Object.defineProperty(navigator, 'clipboard', {
    value: { writeText: (t: string) => ((copied = t), Promise.resolve()) },
    configurable: true,
  });
  const bridge = fake_bridge({ ...GUESSES, render_expression, probe_media_files: [] });
  render(<ListScreen />);
  fireEvent.click(screen.getByText('Load Files…'));
  await bridge.answer('pick_files', [A, B, { path: '/v/c.avi', name: 'c', ext: 'avi' }]);
  type('{n}');
  await act(async () => undefined);
  await act(async () => fireEvent.click(screen.getByText('Copy List')));
  expect(copied).toBe('Show\n\n');
  expect(screen.getByText('Copied 3 lines to the clipboard.')).toBeTruthy();

  fireEvent.click(screen.getByText('Export to File…'));
  expect((screen.getByText('Exporting…') as HTMLButtonElement).disabled).toBe(true);
  expect((await bridge.answer('export_text_list', null)).args).toEqual({ defaultName: 'list', content: 'Show\n\n' });
  expect(screen.getByText('Export cancelled.')).toBeTruthy();
  fireEvent.click(screen.getByText('Export to File…'));
  await bridge.answer('export_text_list', '/home/me/list.txt');
  expect(screen.getByText('Saved to /home/me/list.txt')).toBeTruthy();
  fireEvent.click(screen.getByText('Export to File…'));
  await bridge.refuse('export_text_list', 'Is a directory');
  expect(screen.getByText('Is a directory')).toBeTruthy();
});

test('a long list renders the lines in view, and the rest as its box scrolls', async () => {
  globalThis.ResizeObserver ??= class {
    observe() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
  const bridge = fake_bridge({ ...GUESSES, render_expression });
  render(<ListScreen />);
  fireEvent.click(screen.getByText('Load Files…'));
  const many = Array.from({ length: 2000 }, (_, i) => ({ path: `/v/${i}.mkv`, name: `${i}`, ext: 'mkv' }));
  await bridge.answer('pick_files', many);
  const names = () => [...document.querySelectorAll('.list-row-name')].map((l) => l.textContent);
  expect(names().length).toBeLessThan(100);
  expect(names().slice(0, 2)).toEqual(['0.mkv', '1.mkv']);

  // The lines start down their box, under its header.
  const panel = document.querySelector('.list-results') as HTMLElement;
  const rows = document.querySelector('.list-rows') as HTMLElement;
  rows.getBoundingClientRect = () => ({ top: 50 - panel.scrollTop }) as DOMRect;
  panel.scrollTop = 50 + 1000 * 38;
  fireEvent.scroll(panel);
  expect(names()).toContain('1000.mkv');
  expect(names()).not.toContain('0.mkv');
  expect(names()).not.toContain('1999.mkv');
  panel.scrollTop = 50 + 1999 * 38;
  fireEvent.scroll(panel);
  expect(names().at(-1)).toBe('1999.mkv');
});
