import { useEffect, useRef, type MutableRefObject } from 'react';

// True while the component is mounted: an answer that arrives after its
// screen closed must change nothing.
export function useMounted(): MutableRefObject<boolean> {
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return mounted;
}
