// Saves a value once typing has stopped for `delayMs`. Each change restarts
// the wait; nothing is saved while disabled, and a wait still running when
// the component goes away is dropped, not flushed.
import { useEffect } from 'react';

import { useLatest } from './useLatest';

export function useDebouncedSave<T>(value: T, save: (value: T) => void, delayMs: number, enabled: boolean): void {
  // The latest save function, so a caller's new closure does not restart the wait.
  const saveRef = useLatest(save);

  useEffect(() => {
    if (!enabled) return;
    const timer = setTimeout(() => saveRef.current(value), delayMs);
    return () => clearTimeout(timer);
  }, [value, delayMs, enabled, saveRef]);
}
