// A zero-delay task: `next` runs in a later turn of the page's script, after
// the input and painting that are due. A window message to the page itself
// stays inside the web process; a MessageChannel's message travels through
// another of the web view's processes and back (half a millisecond a turn,
// measured), and a timer repeated from a timer is held to 4 ms.
const TOKEN = `reelwright-next-turn-${Math.random().toString(36).slice(2)}`;
const due: Array<() => void> = [];
let listening = false;

function run_due(e: MessageEvent): void {
  if (e.data !== TOKEN) return;
  e.stopImmediatePropagation();
  const next = due.shift();
  next?.();
}

export function next_turn(next: () => void): void {
  if (typeof window === 'undefined' || typeof window.postMessage !== 'function') {
    setTimeout(next, 0);
    return;
  }
  if (!listening) {
    window.addEventListener('message', run_due);
    listening = true;
  }
  due.push(next);
  window.postMessage(TOKEN, '*');
}

// `next` runs in the frame after the one that shows what the page holds now:
// that one is painted first, and whatever else waits for its painting (a
// turn queued from its animation frame) goes before `next`.
export function after_paint(next: () => void): void {
  if (typeof requestAnimationFrame !== 'function') next_turn(next);
  else requestAnimationFrame(() => requestAnimationFrame(next));
}

// React's scheduler takes a global setImmediate, when there is one, for the
// work it defers; otherwise a MessageChannel. Called before React loads.
export function install_immediate(): void {
  const global = globalThis as { setImmediate?: (run: () => void) => void };
  if (typeof global.setImmediate !== 'function') global.setImmediate = (run) => next_turn(run);
}
