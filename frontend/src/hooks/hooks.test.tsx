import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

import { useDebouncedSave } from './useDebouncedSave';
import { fake_bridge } from '../test_support/fake_bridge';
import { useCommand } from './useCommand';
import { useMessageLine, useOperationStatus, useStatusLine } from './useStatusLine';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('useStatusLine', () => {
  test('a timed text clears after its delay; a newer text cancels the older timer', () => {
    const { result } = renderHook(() => useStatusLine());
    act(() => result.current.show('first', 1000));
    act(() => vi.advanceTimersByTime(600));
    act(() => result.current.show('second'));
    act(() => vi.advanceTimersByTime(1000));
    expect(result.current.text).toBe('second');
    act(() => result.current.show('third', 500));
    act(() => vi.advanceTimersByTime(499));
    expect(result.current.text).toBe('third');
    act(() => vi.advanceTimersByTime(1));
    expect(result.current.text).toBeNull();
  });

  test('clear drops the text and its timer; unmounting leaves no timer behind', () => {
    const { result, unmount } = renderHook(() => useStatusLine());
    act(() => result.current.show('saved', 1000));
    act(() => result.current.clear());
    expect(result.current.text).toBeNull();
    act(() => result.current.show('again', 1000));
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});

// Steps at their times (ms from the start) and the line's text read at others.
type Step<L> = [number, (line: L) => void];
function timeline<L extends { text: string | null }>(
  line: () => L,
  steps: Step<L>[],
  reads: [number, string | null][],
) {
  const { result, unmount } = renderHook(line);
  const events = [
    ...steps.map(([at, step]) => ({ at, run: () => act(() => step(result.current)) })),
    ...reads.map(([at, text]) => ({ at, run: () => expect([at, result.current.text]).toEqual([at, text]) })),
  ].sort((a, b) => a.at - b.at);
  let now = 0;
  for (const { at, run } of events) {
    act(() => vi.advanceTimersByTime(at - now));
    now = at;
    run();
  }
  unmount();
  expect(vi.getTimerCount()).toBe(0);
}

describe('useOperationStatus', () => {
  type Line = ReturnType<typeof useOperationStatus<string>>;
  test.each<[string, Step<Line>[], [number, string | null][]]>([
    [
      "whichever operation's timer runs out clears the line, whatever it shows",
      [
        [0, (l) => l.show('match', 'M', 3000)],
        [1000, (l) => l.show('fetch', 'F', 4000)],
      ],
      [
        [2999, 'F'],
        [3000, null],
      ],
    ],
    [
      "an operation's next message restarts its timer",
      [
        [0, (l) => l.show('match', 'M1', 3000)],
        [2000, (l) => l.show('match', 'M2', 3000)],
      ],
      [
        [4999, 'M2'],
        [5000, null],
      ],
    ],
    [
      "a message without a delay stops its operation's timer, not the others'",
      [
        [0, (l) => l.show('a', 'x', 1000)],
        [0, (l) => l.show('b', 'y', 3000)],
        [500, (l) => l.show('a', 'z')],
      ],
      [
        [2999, 'z'],
        [3000, null],
      ],
    ],
    [
      'clearAfter starts a timer and leaves the text',
      [
        [0, (l) => l.show('match', 'M')],
        [0, (l) => l.clearAfter('chain', 4000)],
      ],
      [
        [3999, 'M'],
        [4000, null],
      ],
    ],
  ])('%s', (_, steps, reads) => timeline(() => useOperationStatus<string>(), steps, reads));
});

describe('useMessageLine', () => {
  type Line = ReturnType<typeof useMessageLine>;
  test.each<[string, Step<Line>[], [number, string | null][]]>([
    [
      'a message clears itself after its time',
      [[0, (l) => l.show('A')]],
      [
        [4999, 'A'],
        [5000, null],
      ],
    ],
    [
      'a newer message keeps the line until its own time',
      [
        [0, (l) => l.show('A')],
        [2000, (l) => l.show('B')],
      ],
      [
        [5000, 'B'],
        [6999, 'B'],
        [7000, null],
      ],
    ],
    [
      'showing the same text again does not extend its time',
      [
        [0, (l) => l.show('A')],
        [3000, (l) => l.show('A')],
      ],
      [
        [4999, 'A'],
        [5000, null],
        [8000, null],
      ],
    ],
    [
      'an older message shown again clears at its first time',
      [
        [0, (l) => l.show('A')],
        [2000, (l) => l.show('B')],
        [4000, (l) => l.show('A')],
      ],
      [
        [4999, 'A'],
        [5000, null],
      ],
    ],
  ])('%s', (_, steps, reads) => timeline(() => useMessageLine(5000), steps, reads));
});

describe('useCommand', () => {
  // What reached the caller of each call, by its tag.
  function harness() {
    const bridge = fake_bridge();
    const { result, unmount } = renderHook(() => useCommand());
    const seen: string[] = [];
    const watch = (tag: string, p: Promise<unknown>) =>
      p.then(
        (v) => seen.push(`${tag}=${String(v)}`),
        (e) => seen.push(`${tag}!${String(e)}`),
      );
    const settle = (i: number, how: 'resolve' | 'reject', v: string) => act(async () => bridge.pending[i][how](v));
    return { bridge, cmd: () => result.current, unmount, seen, watch, settle };
  }

  test("a line's newer call drops the answers and failures of the older ones; other lines and plain calls stay", async () => {
    const h = harness();
    const first = h.cmd().next('search');
    h.watch('first', first.invoke('browse'));
    h.watch('first-failing', first.invoke('browse'));
    h.watch('load', h.cmd().next('load').invoke('pick'));
    const second = h.cmd().next('search');
    h.watch('second', second.invoke('browse'));
    h.watch('plain', h.cmd().invoke('get'));
    await h.settle(4, 'resolve', 'p');
    await h.settle(3, 'resolve', 's2');
    await h.settle(2, 'resolve', 'l');
    await h.settle(1, 'reject', 'e1');
    await h.settle(0, 'resolve', 's1');
    expect(h.seen).toEqual(['plain=p', 'second=s2', 'load=l']);
    expect([first.live(), second.live()]).toEqual([false, true]);
  });

  test("current joins the line's newest call without superseding it", async () => {
    const h = harness();
    const loaded = h.cmd().next('load');
    const joined = h.cmd().current('load');
    h.watch('joined', joined.invoke('compute'));
    expect([loaded.live(), joined.live()]).toEqual([true, true]);
    await h.settle(0, 'resolve', 'rows');
    h.watch('late', h.cmd().current('load').invoke('compute'));
    h.cmd().next('load');
    await h.settle(0, 'resolve', 'old rows');
    expect(h.seen).toEqual(['joined=rows']);
    expect(h.cmd().current('fresh').live()).toBe(true);
  });

  test('nothing is answered once the screen has closed', async () => {
    const h = harness();
    const line = h.cmd().next('search');
    h.watch('plain', h.cmd().invoke('get'));
    h.watch('failing', h.cmd().invoke('save'));
    h.watch('line', line.invoke('browse'));
    h.unmount();
    await h.settle(0, 'resolve', 'v');
    await h.settle(1, 'reject', 'e');
    await h.settle(2, 'resolve', 'r');
    expect(h.seen).toEqual([]);
    expect(line.live()).toBe(false);
  });
});

describe('useDebouncedSave', () => {
  test('saves only the value typing stopped at, once the delay has passed', () => {
    const save = vi.fn();
    const { rerender } = renderHook(({ value }) => useDebouncedSave(value, save, 600, true), {
      initialProps: { value: 'a' },
    });
    act(() => vi.advanceTimersByTime(300));
    rerender({ value: 'ab' });
    act(() => vi.advanceTimersByTime(599));
    expect(save).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(save.mock.calls).toEqual([['ab']]);
  });

  test('saves nothing while disabled, nor after unmounting mid-wait', () => {
    const save = vi.fn();
    const { rerender, unmount } = renderHook(({ value, enabled }) => useDebouncedSave(value, save, 600, enabled), {
      initialProps: { value: 'a', enabled: false },
    });
    act(() => vi.advanceTimersByTime(1000));
    expect(save).not.toHaveBeenCalled();
    rerender({ value: 'b', enabled: true });
    act(() => vi.advanceTimersByTime(300));
    unmount();
    act(() => vi.advanceTimersByTime(1000));
    expect(save).not.toHaveBeenCalled();
  });
});
