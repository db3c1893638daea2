// Loading files into the Rename screen: the two pickers of the Load Files
// menus and a drop anywhere on the window end in the same load.
import { useCallback, useEffect } from 'react';

import { invoke_command } from '../../bridge/invoke_command';
import { useMounted } from '../../hooks/useMounted';
import { ask_for_files, type FilesCommand } from '../../model/files';
import { TEXTS } from '../../model/rename_texts';
import type { RenameAction } from './rename_state';

export function useRenameLoading(
  dispatch: (action: RenameAction) => void,
  status: (operation: 'load', text: string) => void,
): { pickFiles: () => void; pickFolder: () => void } {
  const mounted = useMounted();

  const loadFrom = useCallback(
    (command: FilesCommand, failure: (e: string) => string, args?: Record<string, unknown>) => {
      ask_for_files(invoke_command, command, {
        args,
        onFailure: (e) => mounted.current && status('load', failure(e)),
      }).then((entries) => mounted.current && dispatch({ type: 'load', entries }));
    },
    [dispatch, status, mounted],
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
