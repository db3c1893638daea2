// Saves a value once typing has stopped for `delayMs`. Each change restarts
// the wait; nothing is saved while disabled, and a wait still running when
// the component goes away is dropped, not flushed.
import { useEffect, useRef } from 'react';

export function useDebouncedSave<T>(value: T, save: (value: T) => void, delayMs: number, enabled: boolean): void {
  // The latest save function, so a caller's new closure does not restart the wait.
  const saveRef = useRef(save);
  saveRef.current = save;

  useEffect(() => {
    if (!enabled) return;
    const timer = setTimeout(() => saveRef.current(value), delayMs);
    return () => clearTimeout(timer);
  }, [value, delayMs, enabled]);
}
