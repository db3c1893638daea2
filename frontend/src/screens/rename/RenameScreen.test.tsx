// The screen against a scripted program: answers that arrive while the list
// changes, and the counts of short answers.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, test } from 'vitest';

import { fake_bridge, type Answers } from '../../test_support/fake_bridge';
import { RenameScreen } from './RenameScreen';

// The stored settings answer null at once (but those held), and previews
// render `{name}`-like texts at once; every other call waits for the test.
const SETTINGS = [
  'get_tmdb_token',
  'get_omdb_api_key',
  'get_tv_metadata_source',
  'get_movie_metadata_source',
  'get_last_naming_scheme',
  'get_last_movie_naming_scheme',
  'save_last_naming_scheme',
  'save_last_movie_naming_scheme',
];

function scripted_program(hold: readonly string[] = []) {
  const answers: Answers = Object.fromEntries(
    SETTINGS.filter((name) => !hold.includes(name)).map((name) => [name, null]),
  );
  answers.render_expression = (args: Record<string, unknown>) => {
    const b = args.bindings as Record<string, string>;
    return b['show name'] ?? b.name ?? 'x';
  };
  const bridge = fake_bridge(answers);
  return {
    take: bridge.until,
    renders: () =>
      bridge.log.filter((c) => c.name === 'render_expression').map((c) => c.args.bindings as Record<string, string>),
  };
}

const entry = (name: string) => ({ path: `/v/${name}.mkv`, name, ext: 'mkv' });
const originals = () =>
  [...document.querySelectorAll('.list-card:first-child .list-row .list-row-text')].map((e) => e.textContent);

async function load(p: ReturnType<typeof scripted_program>, names: string[]) {
  fireEvent.click(document.querySelector('.list-card:first-child .list-icon-button[aria-label="Load Files"]')!);
  fireEvent.click(screen.getByText('Select Files…'));
  const call = await p.take('pick_files');
  await act(async () => call.resolve(names.map(entry)));
  // The list takes the answer in a turn of its own.
  await waitFor(() => expect(originals()).toEqual(expect.arrayContaining(names.map((n) => `${n}.mkv`))));
}

afterEach(() => {
  cleanup();
  delete window.reelwrightBridge;
});

describe('answers applied to the list as it stands', () => {
  test('Match keeps what was excluded and loaded while it scanned', async () => {
    const p = scripted_program();
    render(<RenameScreen />);
    await load(p, ['a.S01E01', 'b.S01E02']);
    fireEvent.click(screen.getByText('Match'));
    const probe = await p.take('probe_media_files');
    expect(probe.args.paths).toEqual(['/v/a.S01E01.mkv', '/v/b.S01E02.mkv']);

    // While the scan runs: a goes, c comes.
    fireEvent.click(document.querySelector('.list-card:first-child .list-icon-button[aria-label="Exclude Selected"]')!);
    await load(p, ['c']);
    expect(originals()).toEqual(['b.S01E02.mkv', 'c.mkv']);

    await act(async () => probe.resolve([]));
    for (const file of ['a.S01E01.mkv', 'b.S01E02.mkv']) {
      await act(async () => (await p.take('guess_release_info', (a) => a.filename === file)).resolve(null));
      await act(async () =>
        (await p.take('guess_episode', (a) => a.filename === file)).resolve({
          seriesName: 'Show',
          season: 1,
          episode: 1,
        }),
      );
    }
    // No TMDB token is stored, so the quiet fetch stops at once.
    await waitFor(() => expect(screen.getByText(/^Add a free TMDB API token/)).toBeTruthy());
    expect(originals()).toEqual(['b.S01E02.mkv', 'c.mkv']);
    const last = (id: string) =>
      p
        .renders()
        .filter((b) => b.name === id)
        .at(-1);
    expect(last('b.S01E02')).toMatchObject({ 'show name': 'Show', s00e00: 'S01E01' });
    expect(last('c')).toEqual({ name: 'c', ext: 'mkv' });
  });

  test('a hash answer short of rows counts the missing files as failed', async () => {
    const p = scripted_program();
    render(<RenameScreen />);
    await load(p, ['one', 'two']);
    fireEvent.click(screen.getByTitle(/^Hash Files/));
    const hashing = await p.take('compute_naming_hashes');
    expect(screen.getByTitle(/^Hash Files/)).toHaveProperty('disabled', true);
    expect(screen.getByText('Match')).toHaveProperty('disabled', true);
    await act(async () => hashing.resolve([]));
    expect(screen.getByText('Hashed 0 of 2 files, 2 failed.')).toBeTruthy();
    expect(screen.getByTitle(/^Hash Files/)).toHaveProperty('disabled', false);
  });

  test('fetched rows merge by id and skip a file removed meanwhile; an undecided credential blocks nothing', async () => {
    const p = scripted_program(['get_tmdb_token']);
    render(<RenameScreen />);
    await load(p, ['a.S01E01', 'b.S01E02']);
    fireEvent.click(screen.getByText('Match'));
    await act(async () => (await p.take('probe_media_files')).resolve([]));
    for (const [file, ep] of [
      ['a.S01E01.mkv', 1],
      ['b.S01E02.mkv', 2],
    ] as const) {
      await act(async () => (await p.take('guess_release_info', (a) => a.filename === file)).resolve(null));
      await act(async () =>
        (await p.take('guess_episode', (a) => a.filename === file)).resolve({
          seriesName: 'Show',
          season: 1,
          episode: ep,
        }),
      );
    }
    const fetching = await p.take('fetch_metadata');
    expect(fetching.args.items).toEqual([
      { id: '/v/a.S01E01.mkv', seriesQuery: 'Show', season: 1, episode: 1 },
      { id: '/v/b.S01E02.mkv', seriesQuery: 'Show', season: 1, episode: 2 },
    ]);
    expect(screen.getByText('Matching…')).toBeTruthy();
    fireEvent.click(document.querySelector('.list-card:first-child .list-icon-button[aria-label="Exclude Selected"]')!);
    const found = (id: string, title: string) => ({
      id,
      outcome: { status: 'found', seriesName: 'Real Show', episodeTitle: title, airDate: null },
    });
    await act(async () => fetching.resolve([found('/v/a.S01E01.mkv', 'One'), found('/v/b.S01E02.mkv', 'Two')]));
    expect(screen.getByText('Fetched real metadata for 2 of 2 files.')).toBeTruthy();
    expect(screen.getByText('Match')).toBeTruthy();
    expect(originals()).toEqual(['b.S01E02.mkv']);
    expect(p.renders().at(-1)).toMatchObject({
      name: 'b.S01E02',
      'show name': 'Real Show',
      t: 'Two',
      s00e00: 'S01E02',
    });
  });
});
