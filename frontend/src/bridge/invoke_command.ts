// The page's one way to reach the program: a named command with one JSON
// object of arguments, answered once by the program.

export interface ShellBridge {
  invoke(name: string, args?: unknown): Promise<unknown>;
  listen(event: string, handler: (e: { event: string; payload: unknown }) => void): Promise<() => Promise<void>>;
  unlisten(event: string, id: number): Promise<void>;
}

declare global {
  interface Window {
    reelwrightBridge?: ShellBridge;
  }
}

export function shell_bridge(): ShellBridge {
  const bridge = window.reelwrightBridge;
  if (!bridge) throw new Error('the program bridge is missing');
  return bridge;
}

// Resolves with the command's JSON result, rejects with its error value (a
// text for every command of the program).
export function invoke_command<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return shell_bridge().invoke(name, args) as Promise<T>;
  } catch (e) {
    return Promise.reject(e instanceof Error ? e.message : String(e));
  }
}
