// A dialog's own messages. The backdrop covers the screen's status line, so
// a dialog repeats the messages of its own operations shown since it opened
// (never another operation's, nor one from before), failures in the warning
// colour, above its buttons where the eye is.
import { createContext, useContext, useState } from 'react';

import type { StatusEntry } from '../hooks/useStatusLine';

// The screen's status line, for the dialogs it opens.
export const DialogStatus = createContext<StatusEntry | null>(null);

export function DialogMessage({ operations }: { operations: readonly string[] }) {
  const line = useContext(DialogStatus);
  // Mounted with the dialog: what the line showed before is not its own.
  const [since] = useState(() => line?.serial ?? 0);
  if (!line || line.text === null || line.serial <= since) return null;
  if (line.operation === null || !operations.includes(line.operation)) return null;
  return (
    <p className={line.failure ? 'modal-status modal-status-failure' : 'modal-status'} role="status">
      {line.text}
    </p>
  );
}
