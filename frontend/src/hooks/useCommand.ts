// A screen's one way to call the program's commands. An answer counts only
// while its screen is shown and, for a call made on a line, while no newer
// call of that line has started (a search answered after the next search, a
// scan of an earlier Load). An answer that no longer counts is dropped: its
// promise never settles, so nothing after it runs.
import { useMemo, useRef } from 'react';

import { invoke_command } from '../bridge/invoke_command';
import { useMounted } from './useMounted';

export type Invoke = <T = unknown>(name: string, args?: Record<string, unknown>) => Promise<T>;

export interface Ticket {
  // invoke_command, its answers dropped once the ticket no longer counts.
  invoke: Invoke;
  // Whether the ticket still counts.
  live: () => boolean;
}

export interface Commands {
  // Calls a command; its answer is dropped once the screen has closed.
  invoke: Invoke;
  // Starts a newer call of `line`: every earlier ticket of the line stops counting.
  next: (line: string) => Ticket;
  // The line's newest ticket, for a call that belongs to it (an answer for the
  // files of the current Load) without superseding it.
  current: (line: string) => Ticket;
}

function guarded(live: () => boolean): Invoke {
  return <T>(name: string, args?: Record<string, unknown>) =>
    new Promise<T>((resolve, reject) => {
      invoke_command<T>(name, args).then(
        (answer) => live() && resolve(answer),
        (error) => live() && reject(error),
      );
    });
}

export function useCommand(): Commands {
  const shown = useMounted();
  const lines = useRef(new Map<string, number>());

  return useMemo(() => {
    const ticket = (line: string, at: number): Ticket => {
      const live = () => shown.current && lines.current.get(line) === at;
      return { invoke: guarded(live), live };
    };
    return {
      invoke: guarded(() => shown.current),
      next: (line) => {
        const at = (lines.current.get(line) ?? 0) + 1;
        lines.current.set(line, at);
        return ticket(line, at);
      },
      current: (line) => {
        if (!lines.current.has(line)) lines.current.set(line, 0);
        return ticket(line, lines.current.get(line)!);
      },
    };
  }, [shown]);
}
