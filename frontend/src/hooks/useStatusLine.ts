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

// The text a line shows, with what a dialog needs to show it too: which
// operation showed it, whether it tells of a failure, and a serial that
// grows with every message, so a dialog tells what came after it opened.
export interface StatusEntry {
  text: string | null;
  operation: string | null;
  failure: boolean;
  serial: number;
}

// How a message tells of a failure.
export type MessageKind = 'failure';

const EMPTY: StatusEntry = { text: null, operation: null, failure: false, serial: 0 };

function next_entry(now: StatusEntry, text: string, operation: string | null, kind?: MessageKind): StatusEntry {
  return { text, operation, failure: kind === 'failure', serial: now.serial + 1 };
}
const cleared = (now: StatusEntry): StatusEntry => (now.text === null ? now : { ...now, text: null });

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
  entry: StatusEntry;
  // Shows the text; with a delay the operation's timer restarts, without one
  // the operation's timer stops.
  show: (operation: Operation, text: string, clearAfterMs?: number, kind?: MessageKind) => void;
  // Starts (or restarts) an operation's timer without changing the text.
  clearAfter: (operation: Operation, ms: number) => void;
  clear: () => void;
}

export function useOperationStatus<Operation extends string>(): OperationStatus<Operation> {
  const [entry, setEntry] = useState<StatusEntry>(EMPTY);
  const { start, stop } = useTimers<Operation>();

  const clear = useCallback(() => setEntry(cleared), []);

  const clearAfter = useCallback((operation: Operation, ms: number) => start(operation, ms, clear), [start, clear]);

  const show = useCallback(
    (operation: Operation, next: string, clearAfterMs?: number, kind?: MessageKind) => {
      setEntry((now) => next_entry(now, next, operation, kind));
      if (clearAfterMs !== undefined) clearAfter(operation, clearAfterMs);
      else stop(operation);
    },
    [clearAfter, stop],
  );

  return useMemo(() => ({ text: entry.text, entry, show, clearAfter, clear }), [entry, show, clearAfter, clear]);
}

export interface MessageLine {
  text: string | null;
  entry: StatusEntry;
  // `source` names what showed it, for a dialog that shows its own.
  show: (text: string, source?: string, kind?: MessageKind) => void;
}

export function useMessageLine(clearAfterMs: number): MessageLine {
  const [entry, setEntry] = useState<StatusEntry>(EMPTY);
  const { start } = useTimers<number>();
  const shown = useRef<string | null>(null);
  // Each message has a timer of its own.
  const messages = useRef(0);

  const show = useCallback(
    (next: string, source?: string, kind?: MessageKind) => {
      shown.current = next;
      setEntry((now) => next_entry(now, next, source ?? null, kind));
      start(++messages.current, clearAfterMs, () => {
        if (shown.current !== next) return;
        shown.current = null;
        setEntry(cleared);
      });
    },
    [start, clearAfterMs],
  );

  return useMemo(() => ({ text: entry.text, entry, show }), [entry, show]);
}
