import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { useEffect, useState, type ReactElement } from 'react';

import type { TvMetadataSource } from '../../model/records';
import type { PlanSourceItem } from '../../model/plan';
import { click_backdrop } from '../../test_support/backdrop';
import { fake_bridge, type Answers, type PendingCall } from '../../test_support/fake_bridge';
import { useMetadataSources } from './useMetadataSources';
import { useRenameDialogs } from './useRenameDialogs';

interface HarnessProps {
  items?: PlanSourceItem[];
  previews?: [string, string][];
  previewsCurrent?: boolean;
}

const host = {
  status: vi.fn(),
  followMoves: vi.fn(),
  scheme: '',
  tv: 'tmdb' as TvMetadataSource,
};

function Harness({ items = [], previews = [], previewsCurrent = true }: HarnessProps) {
  const [scheme, setScheme] = useState('{n}');
  const sources = useMetadataSources(host.status);
  useEffect(() => {
    host.scheme = scheme;
    host.tv = sources.tvSource;
  });
  const d = useRenameDialogs({
    items,
    previews: new Map(previews),
    previewsCurrent,
    followMoves: host.followMoves,
    status: host.status,
    editedScheme: scheme,
    setEditedScheme: setScheme,
    sources,
  });
  return (
    <div>
      <input aria-label="scheme" value={scheme} onChange={(e) => setScheme(e.target.value)} />
      <button onClick={d.rename}>Rename</button>
      <button onClick={d.openHistory}>History</button>
      <button onClick={d.openPresets}>Presets</button>
      <button onClick={() => d.openFetchSettings(true)}>Fetch Data Settings</button>
      <button onClick={() => d.openFetchSettings(false)}>pre-check</button>
      <span data-testid="flags">{`${sources.tmdbTokenStored} ${sources.omdbKeyStored}`}</span>
      {d.dialogs}
    </div>
  );
}

// The bridge of a screen whose getters answered: no credential stored, both
// sources TMDB.
const screen_bridge = (answers: Answers = {}) =>
  fake_bridge({
    get_tmdb_token: false,
    get_omdb_api_key: false,
    get_tv_metadata_source: 'tmdb',
    get_movie_metadata_source: 'tmdb',
    ...answers,
  });

// Rendered, with the getters' answers taken in.
async function show(harness: ReactElement) {
  render(harness);
  await act(async () => undefined);
}

afterEach(() => {
  cleanup();
  delete window.reelwrightBridge;
  host.status.mockReset();
  host.followMoves.mockReset();
});

// By text, not by role: role queries are slow enough in jsdom to time out a loaded machine.
const buttonNamed = (text: string, role = 'button') => {
  const found = [...document.querySelectorAll('button')].filter(
    (b) => (b.getAttribute('role') ?? 'button') === role && (b.getAttribute('aria-label') ?? b.textContent) === text,
  );
  if (found.length !== 1) throw new Error(`${found.length} ${role}s named ${text}`);
  return found[0];
};
const radio = (text: string) => buttonNamed(text, 'radio');
const click = (text: string) => fireEvent.click(buttonNamed(text));
const overlay = () => document.querySelector('.modal-overlay') as HTMLElement | null;
const lastStatus = () => host.status.mock.calls.at(-1);

const a = { id: '/m/a.mkv', originalName: 'a.mkv', isSample: false };
const b = { id: '/m/b.mkv', originalName: 'b.mkv', isSample: false };
const c = { id: '/m/c.mkv', originalName: 'c.mkv', isSample: false };
const planned: HarnessProps = {
  items: [a, b, c],
  previews: [
    ['/m/a.mkv', 'A.mkv'],
    ['/m/b.mkv', 'Show/B.mkv'],
  ],
};

describe('Confirm Rename', () => {
  test('a plan is chosen, trimmed and carried out; the dialog is locked while it runs', async () => {
    const bridge = screen_bridge();
    await show(<Harness {...planned} />);
    click('Rename');
    expect(screen.getByText('Confirm Rename')).toBeTruthy();
    expect(document.querySelector('.modal-subtitle')!.textContent).toContain(
      '(1 other file excluded: no valid preview.)',
    );
    expect(document.querySelectorAll('.modal-plan-row')).toHaveLength(2);

    fireEvent.click(radio('Copy'));
    fireEvent.click(radio('Override'));
    expect(document.querySelector('.modal-note')!.className).toBe('modal-note modal-note-danger');
    fireEvent.click(document.querySelectorAll('.modal-plan-remove')[1]);
    click('Copy 1 File');

    const call = bridge.take('execute_rename');
    expect(call.args).toEqual({
      items: [{ source: '/m/a.mkv', newName: 'A.mkv' }],
      action: 'copy',
      conflict: 'override',
    });
    expect(buttonNamed('Copying…').hasAttribute('disabled')).toBe(true);
    expect(buttonNamed('Cancel').hasAttribute('disabled')).toBe(true);
    expect(radio('Rename').hasAttribute('disabled')).toBe(true);
    expect((document.querySelector('.modal-plan-remove') as HTMLButtonElement).disabled).toBe(true);
    click_backdrop();
    fireEvent.keyDown(buttonNamed('Copying…'), { key: 'Escape' });
    expect(overlay()).not.toBeNull();

    await act(async () => call.resolve([{ source: '/m/a.mkv', outcome: { status: 'renamed', newPath: '/m/A.mkv' } }]));
    expect(overlay()).toBeNull();
    expect(lastStatus()).toEqual(['rename', 'Copied 1 file.', 5000]);
    expect(host.followMoves).not.toHaveBeenCalled(); // a copy leaves the list alone

    // The choices stay for the next plan.
    click('Rename');
    expect(radio('Copy').getAttribute('aria-checked')).toBe('true');
    expect(radio('Override').getAttribute('aria-checked')).toBe('true');
  });

  test.each([
    [
      'a short answer counts the missing items as failed',
      (call: PendingCall) => call.resolve([]),
      'Renamed 0 files, 2 failed.',
    ],
    ['a failed call', (call: PendingCall) => call.reject('no space left'), 'Rename failed: no space left'],
  ])('%s', async (_, answer, text) => {
    const bridge = screen_bridge();
    await show(<Harness {...planned} />);
    click('Rename');
    click('Rename 2 Files');
    await act(async () => answer(bridge.take('execute_rename')));
    expect(lastStatus()!.slice(0, 3)).toEqual(['rename', text, 5000]);
    expect(overlay()).toBeNull();
  });

  test('the counts show first; the moves are handed to the list after that frame, and no plan is made before', async () => {
    const bridge = screen_bridge();
    await show(<Harness {...planned} />);
    click('Rename');
    click('Rename 2 Files');
    await act(async () =>
      bridge.take('execute_rename').resolve([
        { source: '/m/a.mkv', outcome: { status: 'renamed', newPath: '/m/A.mkv' } },
        { source: '/m/b.mkv', outcome: { status: 'skippedConflict', existingPath: '/m/Show/B.mkv' } },
      ]),
    );
    expect(lastStatus()).toEqual(['rename', 'Renamed 1 file, 1 skipped (name already exists).', 5000]);
    expect(overlay()).toBeNull();
    expect(host.followMoves).not.toHaveBeenCalled();
    // The list still names the files where they were: no plan of those paths.
    click('Rename');
    expect(overlay()).toBeNull();
    await waitFor(() => expect(host.followMoves).toHaveBeenCalledTimes(1));
    expect([...host.followMoves.mock.calls[0][0]]).toEqual([['/m/a.mkv', '/m/A.mkv']]);
    click('Rename');
    expect(overlay()).not.toBeNull();
  });

  test('excluding every row disables the button; Cancel drops the plan', async () => {
    screen_bridge();
    await show(<Harness {...planned} />);
    click('Rename');
    // From the keyboard: each ✕ hands the focus to the next row's, the last to Cancel.
    const exclude = () => {
      const focused = document.activeElement as HTMLElement;
      expect(focused.className).toBe('modal-plan-remove');
      fireEvent.click(focused);
    };
    (document.querySelector('.modal-plan-remove') as HTMLElement).focus();
    exclude();
    exclude();
    expect(document.activeElement).toBe(buttonNamed('Cancel'));
    expect(screen.getByText('Every file was excluded — nothing left to rename.')).toBeTruthy();
    expect(buttonNamed('Rename 0 Files').hasAttribute('disabled')).toBe(true);
    click('Cancel');
    expect(overlay()).toBeNull();
  });

  test('a long plan renders the rows in view, and the rest as the list scrolls', async () => {
    screen_bridge();
    globalThis.ResizeObserver ??= class {
      observe() {}
      disconnect() {}
    } as unknown as typeof ResizeObserver;
    const many = Array.from({ length: 2000 }, (_, i) => ({
      id: `/m/${i}.mkv`,
      originalName: `${i}.mkv`,
      isSample: false,
    }));
    await show(<Harness items={many} previews={many.map((m) => [m.id, `X${m.originalName}`])} />);
    click('Rename');
    const shown = () => [...document.querySelectorAll('.modal-plan-old')].map((e) => e.textContent);
    expect(shown().length).toBeLessThan(100);
    expect(shown()[0]).toBe('0.mkv');
    const list = document.querySelector('.modal-plan-list') as HTMLElement;
    list.scrollTop = 1999 * 36;
    fireEvent.scroll(list);
    expect(shown()).toContain('1999.mkv');
    expect(shown()).not.toContain('0.mkv');
    fireEvent.click(document.querySelectorAll('.modal-plan-remove')[0]);
    expect(buttonNamed('Rename 1999 Files')).toBeTruthy();
  });

  test('stale previews plan nothing', async () => {
    const bridge = screen_bridge();
    await show(<Harness {...planned} previewsCurrent={false} />);
    click('Rename');
    expect(overlay()).toBeNull();
    expect(lastStatus()![1]).toMatch(/^Nothing to rename yet/);
    expect(bridge.pending.filter((c) => c.name === 'execute_rename')).toHaveLength(0);
  });
});

describe('Rename History', () => {
  const batch = (id: string, action = 'move') => ({
    id,
    timestamp: 1700000000000,
    action,
    entries: [
      { source: '/m/a.mkv', newPath: '/m/A.mkv' },
      { source: '/m/b.mkv', newPath: '/m/B.mkv' },
    ],
  });

  test('loading, the batches, an undo that removes its batch', async () => {
    const bridge = screen_bridge();
    await show(<Harness />);
    click('History');
    expect(screen.getByText('Loading…')).toBeTruthy();
    await act(async () => bridge.take('list_rename_history').resolve([batch('b2', 'copy'), batch('b1')]));
    expect([...document.querySelectorAll('.history-batch-count')].map((x) => x.textContent)).toEqual([
      '2 files · Copy',
      '2 files',
    ]);
    const firstRow = document.querySelector('.history-batch .modal-plan-row')!;
    expect(firstRow.textContent).toBe('A.mkv→a.mkv');

    fireEvent.click([...document.querySelectorAll('.history-undo-button')][1]);
    const undo = bridge.take('undo_rename_batch');
    expect(undo.args).toEqual({ batchId: 'b1' });
    expect(buttonNamed('Undoing…')).toBeTruthy();
    expect([...document.querySelectorAll('.history-undo-button')].every((x) => x.hasAttribute('disabled'))).toBe(true);
    click_backdrop();
    fireEvent.keyDown(buttonNamed('Undoing…'), { key: 'Escape' });
    expect(overlay()).not.toBeNull();

    await act(async () =>
      undo.resolve([{ source: '/m/A.mkv', outcome: { status: 'reverted', restoredPath: '/m/a.mkv' } }]),
    );
    expect([...host.followMoves.mock.calls[0][0]]).toEqual([['/m/A.mkv', '/m/a.mkv']]);
    // The second entry has no row: it counts as failed.
    expect(lastStatus()).toEqual(['undo', 'Reverted 1 file, 1 failed.', 5000]);
    expect(document.querySelectorAll('.history-batch')).toHaveLength(1);

    // A second opening shows the previous list until the new answer.
    click('Close');
    click('History');
    expect(document.querySelectorAll('.history-batch')).toHaveLength(1);
    await act(async () => bridge.take('list_rename_history').resolve([]));
    expect(screen.getByText('No renames yet — this fills in after you use Rename.')).toBeTruthy();
  });

  test('a batch of thousands of files renders the entries in view', async () => {
    const bridge = screen_bridge();
    globalThis.ResizeObserver ??= class {
      observe() {}
      disconnect() {}
    } as unknown as typeof ResizeObserver;
    await show(<Harness />);
    click('History');
    const entries = Array.from({ length: 3000 }, (_, i) => ({ source: `/m/${i}.mkv`, newPath: `/m/X${i}.mkv` }));
    await act(async () =>
      bridge
        .take('list_rename_history')
        .resolve([{ id: 'big', timestamp: 0, action: 'move', entries }, batch('small')]),
    );
    expect(document.querySelectorAll('.history-batch-count')[0].textContent).toBe('3000 files');
    const rows = document.querySelectorAll('.history-batch-entries .modal-plan-row');
    expect(rows.length).toBeLessThan(150);
    expect(rows[0].textContent).toBe('X0.mkv→0.mkv');
    // The small batch below the big one is whole.
    expect([...document.querySelectorAll('.history-batch')][1].querySelectorAll('.modal-plan-row')).toHaveLength(2);
  });

  test('a failed undo keeps its batch listed', async () => {
    const bridge = screen_bridge();
    await show(<Harness />);
    click('History');
    await act(async () => bridge.take('list_rename_history').resolve([batch('b1')]));
    click('Undo');
    await act(async () => bridge.take('undo_rename_batch').reject("couldn't write history.json: denied"));
    expect(lastStatus()).toEqual(['undo', "Undo failed: couldn't write history.json: denied", 5000, 'failure']);
    expect(host.followMoves).not.toHaveBeenCalled();
    expect(document.querySelectorAll('.history-batch')).toHaveLength(1);
    expect(bridge.pending.map((c) => c.name)).not.toContain('list_rename_history');
    // The batch can be tried again.
    click('Undo');
    expect(bridge.take('undo_rename_batch').args).toEqual({ batchId: 'b1' });
  });

  test('a failed listing empties the list', async () => {
    const bridge = screen_bridge();
    await show(<Harness />);
    click('History');
    await act(async () => bridge.take('list_rename_history').reject('unreadable'));
    expect(lastStatus()).toEqual(['history', "Couldn't load rename history: unreadable", undefined, 'failure']);
    expect(screen.getByText('No renames yet — this fills in after you use Rename.')).toBeTruthy();
  });
});

describe('presets', () => {
  async function opened(presets: unknown = { '2': '{t}', '5': '{n} - {s00e00}' }) {
    const bridge = screen_bridge();
    await show(<Harness />);
    await act(async () => bridge.take('list_presets').resolve(presets));
    return bridge;
  }
  const key = (k: string, over: KeyboardEventInit = {}, target: Element = document.body) =>
    fireEvent.keyDown(target, { key: k, ...over });

  test('number keys apply a slot only outside text fields and dialogs', async () => {
    await opened();
    key('5');
    expect(host.scheme).toBe('{n} - {s00e00}');
    expect(lastStatus()).toEqual(['applyPreset', 'Applied preset 5.', 2500]);
    key('3'); // empty slot
    key('2', { ctrlKey: true });
    key('2', {}, screen.getByLabelText('scheme'));
    expect(host.scheme).toBe('{n} - {s00e00}');
    click('Fetch Data Settings');
    key('2');
    expect(host.scheme).toBe('{n} - {s00e00}');
    click('Cancel');
    key('2');
    expect(host.scheme).toBe('{t}');
  });

  test('the dialog applies, saves and clears; failures are shown', async () => {
    const bridge = await opened();
    click('Presets');
    await act(async () => bridge.take('list_presets').resolve({ '2': '{t}' }));
    expect(document.querySelectorAll('.preset-row')).toHaveLength(9);
    expect(document.querySelectorAll('.preset-expression-empty')).toHaveLength(8);
    key('2'); // the dialog silences the keys
    expect(host.scheme).toBe('{n}');
    fireEvent.click(screen.getByTitle('Apply: {t}'));
    expect(host.scheme).toBe('{t}');
    expect(overlay()).not.toBeNull();

    fireEvent.change(screen.getByLabelText('scheme'), { target: { value: ' {n} ' } });
    const row = (slot: string) => document.querySelector(`.preset-row[data-slot="${slot}"]`)!;
    fireEvent.click(row('4').querySelector('.preset-save-button')!);
    const save = bridge.take('save_preset');
    expect(save.args).toEqual({ slot: '4', expression: ' {n} ' });
    expect(row('4').querySelector('.preset-save-button')!.textContent).toBe('…');
    expect(buttonNamed('Close').hasAttribute('disabled')).toBe(true);
    click_backdrop();
    expect(overlay()).not.toBeNull();
    await act(async () => save.resolve(null));
    expect(row('4').querySelector('.preset-expression')!.textContent).toBe(' {n} ');

    fireEvent.click(screen.getByTitle('Clear preset 2'));
    await act(async () => bridge.take('delete_preset').reject('disk full'));
    expect(lastStatus()).toEqual(['clearPreset', "Couldn't clear preset 2: disk full", undefined, 'failure']);
    fireEvent.click(screen.getByTitle('Clear preset 2'));
    await act(async () => bridge.take('delete_preset').resolve(null));
    expect(row('2').querySelector('.preset-expression-empty')).not.toBeNull();

    fireEvent.change(screen.getByLabelText('scheme'), { target: { value: '  ' } });
    fireEvent.click(row('1').querySelector('.preset-save-button')!);
    await act(async () => bridge.take('save_preset').reject("Can't save an empty naming scheme as a preset."));
    expect(lastStatus()).toEqual([
      'savePreset',
      "Couldn't save preset 1: Can't save an empty naming scheme as a preset.",
      undefined,
      'failure',
    ]);
    expect(row('1').querySelector('.preset-expression-empty')).not.toBeNull();
  });

  test('a failed listing shows every slot empty', async () => {
    const bridge = screen_bridge();
    await show(<Harness />);
    await act(async () => bridge.take('list_presets').reject('unreadable'));
    key('1');
    expect(host.scheme).toBe('{n}');
    expect(host.status).not.toHaveBeenCalled();
  });
});

describe('Fetch Data Settings', () => {
  const field = (id: string) => document.getElementById(id) as HTMLInputElement;
  const type = (id: string, text: string) => fireEvent.change(field(id), { target: { value: text } });

  test('both fields blank closes without a call; the toolbar empties the fields, the pre-check keeps them', async () => {
    const bridge = screen_bridge();
    await show(<Harness />);
    click('Fetch Data Settings');
    type('tmdb-token', '   ');
    click('Save');
    expect(overlay()).toBeNull();
    expect(bridge.pending.map((c) => c.name)).toEqual(['list_presets']);

    click('Fetch Data Settings');
    type('tmdb-token', 'abc');
    click('Cancel');
    click('pre-check');
    expect(field('tmdb-token').value).toBe('abc');
    click('Cancel');
    click('Fetch Data Settings');
    expect(field('tmdb-token').value).toBe('');
  });

  test('a key that fails after the token keeps the token saved and the dialog open', async () => {
    const bridge = screen_bridge();
    await show(<Harness />);
    click('Fetch Data Settings');
    expect(field('tmdb-token').placeholder).toBe('Paste your TMDB token here');
    expect(field('tmdb-token').type).toBe('password');
    type('tmdb-token', ' tok ');
    type('omdb-key', 'key1');
    click('Save');
    expect(buttonNamed('Saving…').hasAttribute('disabled')).toBe(true);
    const tokenCall = bridge.take('save_tmdb_token');
    expect(tokenCall.args).toEqual({ token: 'tok' });
    await act(async () => tokenCall.resolve(null));
    await act(async () => bridge.take('save_omdb_api_key').reject('disk full'));
    expect(lastStatus()).toEqual(['settingsSave', "Couldn't save: disk full", undefined, 'failure']);
    expect(screen.getByTestId('flags').textContent).toBe('true false');
    expect(field('tmdb-token').value).toBe(' tok ');
    expect(field('tmdb-token').placeholder).toBe('•••••••••• (already saved — enter a new token to replace it)');

    click('Save');
    await act(async () => bridge.take('save_tmdb_token').resolve(null));
    await act(async () => bridge.take('save_omdb_api_key').resolve(null));
    expect(overlay()).toBeNull();
    expect(lastStatus()).toEqual(['settingsSave', 'Fetch Data settings saved.', 3000]);
    expect(screen.getByTestId('flags').textContent).toBe('true true');
  });

  test('removing the token and the key', async () => {
    const bridge = screen_bridge({ get_tmdb_token: true });
    await show(<Harness />);
    click('Fetch Data Settings');
    click('Remove TMDB Token');
    expect(buttonNamed('Remove TMDB Token').hasAttribute('disabled')).toBe(true);
    await act(async () => bridge.take('save_tmdb_token').reject('denied'));
    expect(lastStatus()).toEqual(['removeToken', "Couldn't remove the token: denied", undefined, 'failure']);
    click('Remove TMDB Token');
    const call = bridge.take('save_tmdb_token');
    expect(call.args).toEqual({ token: '' });
    await act(async () => call.resolve(null));
    expect(lastStatus()).toEqual(['removeToken', 'TMDB token removed.', 3000]);
    expect(document.querySelector('.modal-inline-remove')).toBeNull();
    expect(overlay()).not.toBeNull();
  });

  test('a source applies at once; when its save fails the stored one is shown again', async () => {
    const bridge = screen_bridge();
    await show(<Harness />);
    click('Fetch Data Settings');
    fireEvent.click(radio('TVmaze'));
    expect(host.tv).toBe('tvmaze');
    expect(screen.getByText(/free, no API token needed at all/)).toBeTruthy();
    const call = bridge.take('save_tv_metadata_source');
    expect(call.args).toEqual({ source: 'tvmaze' });
    await act(async () => call.resolve(null));
    fireEvent.click(
      document
        .querySelector('[aria-label="Which source Fetch Data uses for TV episodes"]')!
        .querySelectorAll('button')[2],
    );
    expect(host.tv).toBe('omdb');
    await act(async () => bridge.take('save_tv_metadata_source').reject('denied'));
    expect(lastStatus()).toEqual(['tvSource', "Couldn't save the TV source setting: denied", 4000, 'failure']);
    // Fetch Data reads the store, which still holds TVmaze.
    expect(host.tv).toBe('tvmaze');
    fireEvent.click(
      document.querySelector('[aria-label="Which source Fetch Data uses for movies"]')!.querySelectorAll('button')[1],
    );
    expect(bridge.take('save_movie_metadata_source').args).toEqual({ source: 'omdb' });
  });
});
