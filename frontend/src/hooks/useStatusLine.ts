// A screen's one status line, with the timer that clears it.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

export interface StatusLine {
  text: string | null;
  // Replaces the text and any pending timer; with a delay, the text clears
  // after it unless something else was shown meanwhile.
  show: (text: string, clearAfterMs?: number) => void;
  clear: () => void;
}

export function useStatusLine(): StatusLine {
  const [text, setText] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const stopTimer = useCallback(() => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  }, []);

  const show = useCallback(
    (next: string, clearAfterMs?: number) => {
      stopTimer();
      setText(next);
      if (clearAfterMs !== undefined) {
        timer.current = setTimeout(() => {
          timer.current = null;
          setText(null);
        }, clearAfterMs);
      }
    },
    [stopTimer],
  );

  const clear = useCallback(() => {
    stopTimer();
    setText(null);
  }, [stopTimer]);

  useEffect(() => stopTimer, [stopTimer]);

  return useMemo(() => ({ text, show, clear }), [text, show, clear]);
}
