// A stand-in for the program's bridge in component tests: commands listed in
// `answers` answer at once (a function gets the arguments; a thrown text is a
// rejection); every other call waits until the test answers it.
import { act, waitFor } from '@testing-library/react';
import { vi } from 'vitest';

export interface PendingCall {
  name: string;
  args: Record<string, unknown>;
  resolve: (v: unknown) => void;
  reject: (e: unknown) => void;
}

export type Answers = Record<string, unknown | ((args: Record<string, unknown>) => unknown)>;

export function fake_bridge(answers: Answers = {}) {
  const pending: PendingCall[] = [];
  const log: Array<{ name: string; args: Record<string, unknown> }> = [];
  window.reelwrightBridge = {
    invoke: vi.fn((name: string, rawArgs?: unknown) => {
      const args = (rawArgs ?? {}) as Record<string, unknown>;
      log.push({ name, args });
      if (name in answers) {
        const answer = answers[name];
        try {
          return Promise.resolve(typeof answer === 'function' ? answer(args) : answer);
        } catch (e) {
          return Promise.reject(e);
        }
      }
      return new Promise((resolve, reject) => pending.push({ name, args, resolve, reject }));
    }),
    listen: vi.fn(() => Promise.resolve(() => Promise.resolve())),
    unlisten: vi.fn(),
  };

  const take = (name: string): PendingCall => {
    const i = pending.findIndex((c) => c.name === name);
    if (i < 0) throw new Error(`no pending ${name} call (pending: ${pending.map((c) => c.name).join(', ')})`);
    return pending.splice(i, 1)[0];
  };
  return {
    pending,
    log,
    take,
    // The pending call of that name (and arguments), once the page has made it.
    until: async (
      name: string,
      match: (args: Record<string, unknown>) => boolean = () => true,
    ): Promise<PendingCall> => {
      let at = -1;
      await waitFor(() => {
        at = pending.findIndex((c) => c.name === name && match(c.args));
        if (at < 0) throw new Error(`no pending ${name} call`);
      });
      return pending.splice(at, 1)[0];
    },
    answer: async (name: string, value: unknown) => {
      const call = take(name);
      await act(async () => call.resolve(value));
      return call;
    },
    refuse: async (name: string, error: string) => {
      const call = take(name);
      await act(async () => call.reject(error));
      return call;
    },
  };
}
