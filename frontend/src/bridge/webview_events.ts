// The web view's drag-and-drop events, as the shell reports them: files
// dragged onto the window, with their paths.
// Reaches the bridge the shell placed in the page directly, so this module
// stays one small file of its own.
import type { ShellBridge } from './invoke_command';

export type DragDropEvent =
  | { type: 'enter'; paths: string[]; position: { x: number; y: number } }
  | { type: 'over'; position: { x: number; y: number } }
  | { type: 'drop'; paths: string[]; position: { x: number; y: number } }
  | { type: 'leave' };

const EVENTS = {
  'drag-enter': 'enter',
  'drag-over': 'over',
  drop: 'drop',
  'drag-leave': 'leave',
} as const;

// Listens for all four events; the answer stops listening.
export async function on_drag_drop_event(handler: (e: DragDropEvent) => void): Promise<() => Promise<void>> {
  const bridge: ShellBridge | undefined = window.reelwrightBridge;
  if (!bridge) throw new Error('the program bridge is missing');
  const stops: Array<() => Promise<void>> = [];
  for (const [name, type] of Object.entries(EVENTS)) {
    stops.push(
      await bridge.listen(name, ({ payload }) => {
        const p = (payload ?? {}) as { paths?: string[]; position?: { x: number; y: number } };
        handler({ type, paths: p.paths ?? [], position: p.position ?? { x: 0, y: 0 } } as DragDropEvent);
      }),
    );
  }
  return async () => {
    await Promise.all(stops.map((stop) => stop()));
  };
}
