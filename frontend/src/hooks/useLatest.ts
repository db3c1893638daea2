// The latest value a component rendered with, for callbacks made once that
// must not read the value of the render that made them. Updated as each
// render commits, so a render React throws away leaves no trace.
import { useLayoutEffect, useRef } from 'react';

export function useLatest<T>(value: T): { readonly current: T } {
  const ref = useRef(value);
  useLayoutEffect(() => {
    ref.current = value;
  });
  return ref;
}
