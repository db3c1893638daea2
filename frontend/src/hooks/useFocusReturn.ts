// Keeps the keyboard where the user left it. A control that its own press
// disables (Match while matching, a slot's Save Current while it saves)
// drops the focus to the page, so the next Tab would start over at the
// sidebar: the focus goes back to it once it is enabled again, and to its
// successor when the press removed it. A focus the user moved elsewhere
// meanwhile is left alone.
import { useCallback, useLayoutEffect, useRef } from 'react';

interface Held {
  target: HTMLElement;
  successor?: () => HTMLElement | null;
}

// Returns `hold`, to call from a press handler with the pressed control;
// checked after each render of the component that uses it.
export function useFocusReturn(): (target: HTMLElement, successor?: () => HTMLElement | null) => void {
  const held = useRef<Held | null>(null);
  useLayoutEffect(() => {
    const h = held.current;
    if (!h) return;
    const active = document.activeElement;
    if (active !== null && active !== document.body && active !== h.target) {
      held.current = null;
      return;
    }
    if (!h.target.isConnected) {
      // The successor may itself wait to be enabled.
      const next = h.successor?.() ?? null;
      if (next === null) {
        held.current = null;
        return;
      }
      h.target = next;
      h.successor = undefined;
    }
    const target = h.target;
    if (target.matches(':disabled')) return;
    held.current = null;
    if (active !== target) target.focus();
  });
  return useCallback((target, successor) => {
    if (document.activeElement === target) held.current = { target, successor };
  }, []);
}
