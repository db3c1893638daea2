// Drops answers that arrive too late: each Load, Search or run takes a new
// generation, and an answer is applied only while its generation is the
// latest and the screen is still shown.
import { useMemo, useRef } from 'react';

import { useMounted } from './useMounted';

export interface Generation {
  next: () => number;
  current: () => number;
  isCurrent: (g: number) => boolean;
}

export function useGeneration(): Generation {
  const counter = useRef(0);
  const mounted = useMounted();

  return useMemo(
    () => ({
      next: () => ++counter.current,
      current: () => counter.current,
      isCurrent: (g: number) => mounted.current && g === counter.current,
    }),
    [mounted],
  );
}
