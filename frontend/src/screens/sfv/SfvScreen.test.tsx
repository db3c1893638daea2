import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test } from 'vitest';

import { fake_bridge, type PendingCall } from '../../test_support/fake_bridge';
import { SfvScreen } from './SfvScreen';

// A bridge whose every call waits until the test answers it.
let calls: PendingCall[];
beforeEach(() => {
  calls = fake_bridge().pending;
});
afterEach(() => {
  cleanup();
  delete window.reelwrightBridge;
});

const button = (text: string) => screen.getByRole('button', { name: text }) as HTMLButtonElement;
const status = () => document.querySelector('.sfv-status')?.textContent ?? null;
const rows = () => [...document.querySelectorAll('.sfv-row')].map((r) => r.textContent);
const last = () => calls[calls.length - 1];
const answer = async (value: unknown) => act(async () => last().resolve(value));
const entry = (path: string) => ({
  path,
  name: path
    .split('/')
    .pop()!
    .replace(/\.[^.]*$/, ''),
  ext: 'mkv',
});
const row = (path: string, checksum: string | null) => ({
  path,
  name: path.split('/').pop(),
  checksum,
  error: checksum === null ? 'Permission denied' : null,
});

async function load(...paths: string[]) {
  fireEvent.click(button('Load Files…'));
  await answer(paths.map(entry));
}

describe('compute and save', () => {
  test('computes the loaded files, then saves the good rows with the computed kind and the folder name', async () => {
    render(<SfvScreen />);
    expect(button('Compute').disabled).toBe(true);
    expect(button('Save Checksum File…').disabled).toBe(true);
    expect(document.querySelector('.sfv-loaded-count')!.textContent).toBe('No files loaded');
    await load('/media/Show/a.mkv', '/media/Show/b.mkv');
    expect(document.querySelector('.sfv-loaded-count')!.textContent).toBe('2 files loaded');
    fireEvent.click(screen.getByRole('radio', { name: 'MD5' }));
    fireEvent.click(button('Compute'));
    expect(last().args).toEqual({ paths: ['/media/Show/a.mkv', '/media/Show/b.mkv'], kind: 'md5' });
    expect(button('Computing…').disabled).toBe(true);
    await answer([row('/media/Show/a.mkv', 'abc123'), row('/media/Show/b.mkv', null)]);
    expect(rows()).toEqual(['a.mkvabc123', 'b.mkvERROR']);
    expect(status()).toBe('Computed 1 of 2 (1 failed).');
    fireEvent.click(screen.getByRole('radio', { name: 'SHA-1' }));
    fireEvent.click(button('Save Checksum File…'));
    expect([last().name, last().args]).toEqual([
      'save_checksum_file',
      { defaultName: 'Show', rows: [{ name: 'a.mkv', checksum: 'abc123' }], kind: 'md5' },
    ]);
    expect(button('Saving…').disabled).toBe(true);
    await answer('/media/Show/Show.md5');
    expect(status()).toBe('Saved to /media/Show/Show.md5');
    fireEvent.click(button('Save Checksum File…'));
    await answer(null);
    expect(status()).toBe('Save cancelled.');
  });

  test('a short answer counts the files it left out as failed', async () => {
    render(<SfvScreen />);
    await load('/v/a.mkv', '/v/b.mkv', '/v/c.mkv');
    fireEvent.click(button('Compute'));
    await answer([]);
    expect(status()).toBe('Computed 0 of 3 (3 failed).');
    expect(rows()).toEqual(['a.mkvERROR', 'b.mkvERROR', 'c.mkvERROR']);
  });

  test('rows of a Compute started before the latest Load are dropped', async () => {
    render(<SfvScreen />);
    await load('/old/a.mkv');
    fireEvent.click(button('Compute'));
    const compute = last();
    await load('/new/b.mkv');
    await act(async () => compute.resolve([row('/old/a.mkv', 'AAAA')]));
    expect(rows()).toEqual([]);
    expect(status()).toBeNull();
    expect(button('Compute').disabled).toBe(false);
    expect(button('Save Checksum File…').disabled).toBe(true);
  });

  test('a cancelled or failed picker changes nothing', async () => {
    render(<SfvScreen />);
    await load('/v/a.mkv');
    fireEvent.click(button('Load Files…'));
    await answer([]);
    fireEvent.click(button('Load Files…'));
    await act(async () => last().reject('dialog failed'));
    expect(document.querySelector('.sfv-loaded-count')!.textContent).toBe('1 file loaded');
  });
});

describe('verify', () => {
  test('verifies only the first picked file with the chosen kind and shows each verdict', async () => {
    render(<SfvScreen />);
    fireEvent.click(screen.getByRole('radio', { name: 'SHA-1' }));
    fireEvent.click(button('Verify Checksum File…'));
    await answer([entry('/v/show.sha1'), entry('/v/other.sha1')]);
    expect([last().name, last().args]).toEqual([
      'verify_checksum_file',
      { checksumFilePath: '/v/show.sha1', kind: 'sha1' },
    ]);
    expect(button('Verifying…').disabled).toBe(true);
    await answer({
      baseDir: '/v',
      results: [
        { fileName: 'a.mkv', expected: 'AA', actual: 'AA', status: 'ok' },
        { fileName: 'b.mkv', expected: 'BB', actual: 'CC', status: 'mismatch' },
        { fileName: 'c.mkv', expected: 'DD', actual: null, status: 'missing' },
      ],
    });
    expect(rows()).toEqual(['a.mkvOK', 'b.mkvCC ≠ BBMISMATCH', 'c.mkvMISSING']);
    expect([...document.querySelectorAll('.sfv-badge')].map((b) => b.className)).toEqual([
      'sfv-badge sfv-badge-ok',
      'sfv-badge sfv-badge-mismatch',
      'sfv-badge sfv-badge-missing',
    ]);
    expect(status()).toBe('1 OK, 1 mismatch, 1 missing.');
    fireEvent.click(button('Verify Checksum File…'));
    await answer([entry('/v/bad.sha1')]);
    await act(async () => last().reject('stream did not contain valid UTF-8'));
    expect(status()).toBe('stream did not contain valid UTF-8');
    expect(rows()).toHaveLength(3);
  });
});
