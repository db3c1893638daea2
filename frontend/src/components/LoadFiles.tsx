// A toolbar's "Load Files…" button and the count of the files it loaded.
import { loaded_count_text } from '../model/files';

export function LoadFiles({ count, countClass, onLoad }: { count: number; countClass: string; onLoad: () => void }) {
  return (
    <>
      <button type="button" className="action-button" onClick={onLoad}>
        Load Files…
      </button>
      <span className={countClass}>{loaded_count_text(count)}</span>
    </>
  );
}
