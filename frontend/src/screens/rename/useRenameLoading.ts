// Loading files into the Rename screen: the two pickers of the Load Files
// menus and a drop anywhere on the window end in the same load.
import { useCallback, useEffect } from 'react';

import { useCommand } from '../../hooks/useCommand';
import { ask_for_files, type FilesCommand } from '../../model/files';
import { next_turn } from '../../model/next_turn';
import { TEXTS } from '../../model/rename_texts';
import type { RenameAction } from './rename_state';

export function useRenameLoading(
  dispatch: (action: RenameAction) => void,
  status: (operation: 'load', text: string) => void,
): { pickFiles: () => void; pickFolder: () => void } {
  const cmd = useCommand();

  const loadFrom = useCallback(
    (command: FilesCommand, failure: (e: string) => string, args?: Record<string, unknown>) => {
      ask_for_files(cmd.invoke, command, {
        args,
        onFailure: (e) => status('load', failure(e)),
      })
        // A turn of its own: reading an answer of 50,000 files and building
        // as many items each hold the page for tens of milliseconds.
        .then((entries) => next_turn(() => dispatch({ type: 'load', entries })));
    },
    [dispatch, status, cmd],
  );

  // The shell's event module is fetched only now that the screen needs it.
  useEffect(() => {
    let closed = false;
    let stop: (() => Promise<void>) | null = null;
    import('../../bridge/webview_events')
      .then((m) =>
        m.on_drag_drop_event((e) => {
          if (closed || e.type !== 'drop') return;
          loadFrom('expand_dropped_paths', TEXTS.dropFailed, { paths: e.paths });
        }),
      )
      .then((s) => {
        if (closed) s().catch(() => undefined);
        else stop = s;
      })
      .catch(() => undefined);
    return () => {
      closed = true;
      stop?.().catch(() => undefined);
    };
  }, [loadFrom]);

  return {
    pickFiles: () => loadFrom('pick_files', TEXTS.filePickerFailed),
    pickFolder: () => loadFrom('pick_folder', TEXTS.folderPickerFailed),
  };
}
