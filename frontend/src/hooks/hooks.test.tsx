import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

import { useDebouncedSave } from './useDebouncedSave';
import { useGeneration } from './useGeneration';
import { useStatusLine } from './useStatusLine';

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

describe('useGeneration', () => {
  test('only the latest generation counts, and none once unmounted', () => {
    const { result, unmount } = renderHook(() => useGeneration());
    const first = result.current.next();
    const second = result.current.next();
    expect([result.current.isCurrent(first), result.current.isCurrent(second)]).toEqual([false, true]);
    unmount();
    expect(result.current.isCurrent(second)).toBe(false);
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
    const { rerender, unmount } = renderHook(
      ({ value, enabled }) => useDebouncedSave(value, save, 600, enabled),
      { initialProps: { value: 'a', enabled: false } },
    );
    act(() => vi.advanceTimersByTime(1000));
    expect(save).not.toHaveBeenCalled();
    rerender({ value: 'b', enabled: true });
    act(() => vi.advanceTimersByTime(300));
    unmount();
    act(() => vi.advanceTimersByTime(1000));
    expect(save).not.toHaveBeenCalled();
  });
});
