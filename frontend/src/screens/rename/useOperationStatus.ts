// The Rename screen's status line: one text at a time, and one clearing timer
// per operation. A new message of an operation restarts that operation's
// timer; whichever timer runs out clears the line, whatever it shows then.
import { useCallback, useEffect, useMemo, useRef } from 'react';

import { useStatusLine } from '../../hooks/useStatusLine';
import type { DialogOperation } from './useRenameDialogs';

export type StatusOperation =
  | 'match'
  | 'fetch'
  | 'chain'
  | 'hash'
  | 'align'
  | 'load'
  // The plan, history, presets and Fetch Data Settings.
  | DialogOperation;

export interface OperationStatus {
  text: string | null;
  show: (operation: StatusOperation, text: string, clearAfterMs?: number) => void;
  // Starts (or restarts) an operation's timer without changing the text.
  clearAfter: (operation: StatusOperation, ms: number) => void;
  clear: () => void;
}

export function useOperationStatus(): OperationStatus {
  const line = useStatusLine();
  const timers = useRef(new Map<StatusOperation, ReturnType<typeof setTimeout>>());
  const { show: showText, clear } = line;

  const clearAfter = useCallback(
    (operation: StatusOperation, ms: number) => {
      const old = timers.current.get(operation);
      if (old !== undefined) clearTimeout(old);
      timers.current.set(
        operation,
        setTimeout(() => {
          timers.current.delete(operation);
          clear();
        }, ms),
      );
    },
    [clear],
  );

  const show = useCallback(
    (operation: StatusOperation, text: string, clearAfterMs?: number) => {
      showText(text);
      if (clearAfterMs !== undefined) clearAfter(operation, clearAfterMs);
      else {
        const old = timers.current.get(operation);
        if (old !== undefined) clearTimeout(old);
        timers.current.delete(operation);
      }
    },
    [showText, clearAfter],
  );

  useEffect(() => {
    const all = timers.current;
    return () => {
      all.forEach((t) => clearTimeout(t));
      all.clear();
    };
  }, []);

  return useMemo(() => ({ text: line.text, show, clearAfter, clear }), [line.text, show, clearAfter, clear]);
}
