// A screen's one status line and the timers that clear it. The screens clear
// their lines by one of three rules, all on the same timers:
// - useStatusLine: a text may clear after a delay, unless another is shown first;
// - useOperationStatus: each operation has its own timer, restarted by its next
//   message; whichever timer runs out clears the line, whatever it shows then;
// - useMessageLine: every message clears itself a fixed time after it was
//   shown, unless the line shows something else by then; showing the same
//   text again does not extend its time.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

import { useMounted } from './useMounted';

// Timers by key: starting one replaces the running one of its key. They all
// stop when the component goes away, and none starts after that.
function useTimers<K>() {
  const timers = useRef(new Map<K, ReturnType<typeof setTimeout>>());
  const mounted = useMounted();

  const stop = useCallback((key: K) => {
    const timer = timers.current.get(key);
    if (timer !== undefined) clearTimeout(timer);
    timers.current.delete(key);
  }, []);

  const start = useCallback(
    (key: K, ms: number, run: () => void) => {
      stop(key);
      if (!mounted.current) return;
      timers.current.set(
        key,
        setTimeout(() => {
          timers.current.delete(key);
          run();
        }, ms),
      );
    },
    [stop, mounted],
  );

  useEffect(() => {
    const all = timers.current;
    return () => {
      all.forEach((timer) => clearTimeout(timer));
      all.clear();
    };
  }, []);

  return { start, stop };
}

export interface StatusLine {
  text: string | null;
  // Replaces the text and any pending timer; with a delay, the text clears
  // after it unless something else was shown meanwhile.
  show: (text: string, clearAfterMs?: number) => void;
  clear: () => void;
}

export function useStatusLine(): StatusLine {
  const [text, setText] = useState<string | null>(null);
  const { start, stop } = useTimers<'line'>();

  const show = useCallback(
    (next: string, clearAfterMs?: number) => {
      stop('line');
      setText(next);
      if (clearAfterMs !== undefined) start('line', clearAfterMs, () => setText(null));
    },
    [start, stop],
  );

  const clear = useCallback(() => {
    stop('line');
    setText(null);
  }, [stop]);

  return useMemo(() => ({ text, show, clear }), [text, show, clear]);
}

export interface OperationStatus<Operation> {
  text: string | null;
  // Shows the text; with a delay the operation's timer restarts, without one
  // the operation's timer stops.
  show: (operation: Operation, text: string, clearAfterMs?: number) => void;
  // Starts (or restarts) an operation's timer without changing the text.
  clearAfter: (operation: Operation, ms: number) => void;
  clear: () => void;
}

export function useOperationStatus<Operation>(): OperationStatus<Operation> {
  const [text, setText] = useState<string | null>(null);
  const { start, stop } = useTimers<Operation>();

  const clear = useCallback(() => setText(null), []);

  const clearAfter = useCallback((operation: Operation, ms: number) => start(operation, ms, clear), [start, clear]);

  const show = useCallback(
    (operation: Operation, next: string, clearAfterMs?: number) => {
      setText(next);
      if (clearAfterMs !== undefined) clearAfter(operation, clearAfterMs);
      else stop(operation);
    },
    [clearAfter, stop],
  );

  return useMemo(() => ({ text, show, clearAfter, clear }), [text, show, clearAfter, clear]);
}

export interface MessageLine {
  text: string | null;
  show: (text: string) => void;
}

export function useMessageLine(clearAfterMs: number): MessageLine {
  const [text, setText] = useState<string | null>(null);
  const { start } = useTimers<number>();
  const shown = useRef<string | null>(null);
  // Each message has a timer of its own.
  const messages = useRef(0);

  const show = useCallback(
    (next: string) => {
      shown.current = next;
      setText(next);
      start(++messages.current, clearAfterMs, () => {
        if (shown.current !== next) return;
        shown.current = null;
        setText(null);
      });
    },
    [start, clearAfterMs],
  );

  return useMemo(() => ({ text, show }), [text, show]);
}
