// The Subtitles screen's status line: every message clears itself 5 s after
// it was shown, unless the line shows something else by then. Showing the
// same text again does not extend its time.
import { useCallback, useEffect, useMemo, useRef } from 'react';

import { useStatusLine } from '../../hooks/useStatusLine';

export const MESSAGE_MS = 5000;

export function useMessageLine(): { text: string | null; show: (text: string) => void } {
  const status = useStatusLine();
  const shown = useRef<string | null>(null);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    const pending = timers.current;
    return () => {
      mounted.current = false;
      pending.forEach(clearTimeout);
      pending.clear();
    };
  }, []);

  const { show: showText, clear } = status;
  const show = useCallback(
    (text: string) => {
      if (!mounted.current) return;
      shown.current = text;
      showText(text);
      const timer = setTimeout(() => {
        timers.current.delete(timer);
        if (shown.current !== text) return;
        shown.current = null;
        clear();
      }, MESSAGE_MS);
      timers.current.add(timer);
    },
    [showText, clear],
  );

  return useMemo(() => ({ text: status.text, show }), [status.text, show]);
}
