// The presets of the Rename screen: listed at opening and with each opening
// of the dialog, applied to the scheme being edited by a click or a number
// key, saved from it and cleared.
import { useCallback, useEffect, useState } from 'react';

import { useLatest } from '../../hooks/useLatest';
import type { MessageKind } from '../../hooks/useStatusLine';
import { useCommand } from '../../hooks/useCommand';
import { error_text } from '../../model/error_text';
import { preset_key_slot, read_presets } from '../../model/presets';
import type { PresetsDialogProps } from './PresetsDialog';

export type PresetStatus = (
  operation: 'applyPreset' | 'savePreset' | 'clearPreset',
  text: string,
  clearAfterMs?: number,
  kind?: MessageKind,
) => void;

export interface PresetsHost {
  // The scheme of the edited kind (TV unless the editor's toggle is on
  // Movies), to read and to set.
  editedScheme: string;
  setEditedScheme: (scheme: string) => void;
  // Whether one of the screen's other dialogs is open: the keys then do nothing.
  otherDialogOpen: boolean;
  status: PresetStatus;
}

export interface Presets {
  open: () => void;
  isOpen: boolean;
  dialog: PresetsDialogProps | null;
}

export function usePresets(host: PresetsHost): Presets {
  const [presets, setPresets] = useState<Record<string, string> | null>(null);
  const [isOpen, setOpen] = useState(false);
  // Each slot's own mark: a slot waiting for its answer leaves the others usable.
  const [busy, setBusy] = useState<ReadonlySet<string>>(new Set());

  const cmd = useCommand();
  const hostRef = useLatest(host);
  const presetsRef = useLatest(presets);

  // Only the newest listing counts: an earlier opening's answer may come last.
  const list = useCallback(() => {
    cmd
      .next('list')
      .invoke('list_presets')
      .then(
        (answer) => setPresets(read_presets(answer)),
        () => setPresets({}),
      );
  }, [cmd]);

  const apply = useCallback(
    (slot: string) => {
      const scheme = presetsRef.current?.[slot];
      if (scheme === undefined) return;
      hostRef.current.setEditedScheme(scheme);
      hostRef.current.status('applyPreset', `Applied preset ${slot}.`, 2500);
    },
    [presetsRef, hostRef],
  );

  const mark = (slot: string, on: boolean) =>
    setBusy((slots) => {
      const next = new Set(slots);
      if (on) next.add(slot);
      else next.delete(slot);
      return next;
    });

  const save = useCallback(
    (slot: string) => {
      const expression = hostRef.current.editedScheme;
      mark(slot, true);
      cmd
        .invoke('save_preset', { slot, expression })
        .then(
          () => setPresets((p) => ({ ...p, [slot]: expression })),
          (e) =>
            hostRef.current.status(
              'savePreset',
              `Couldn't save preset ${slot}: ${error_text(e)}`,
              undefined,
              'failure',
            ),
        )
        .finally(() => mark(slot, false));
    },
    [cmd, hostRef],
  );

  const clear = useCallback(
    (slot: string) => {
      mark(slot, true);
      cmd
        .invoke('delete_preset', { slot })
        .then(
          () =>
            setPresets((p) => {
              const next = { ...p };
              delete next[slot];
              return next;
            }),
          (e) =>
            hostRef.current.status(
              'clearPreset',
              `Couldn't clear preset ${slot}: ${error_text(e)}`,
              undefined,
              'failure',
            ),
        )
        .finally(() => mark(slot, false));
    },
    [cmd, hostRef],
  );

  // Listed once at opening; the keys listen while the screen is shown.
  const dialogOpenRef = useLatest(isOpen || host.otherDialogOpen);
  useEffect(() => {
    list();
    const onKey = (e: KeyboardEvent) => {
      const target = e.target instanceof HTMLElement ? e.target : null;
      const slot = preset_key_slot(
        {
          key: e.key,
          ctrlKey: e.ctrlKey,
          altKey: e.altKey,
          metaKey: e.metaKey,
          target: target && {
            tagName: target.tagName,
            type: (target as HTMLInputElement).type,
            isContentEditable: target.isContentEditable,
          },
        },
        dialogOpenRef.current,
      );
      if (slot !== null) apply(slot);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [list, apply, dialogOpenRef]);

  const open = useCallback(() => {
    setOpen(true);
    list();
  }, [list]);

  return {
    open,
    isOpen,
    dialog: isOpen
      ? {
          presets,
          busySlots: busy,
          onApply: apply,
          onSave: save,
          onClear: clear,
          onClose: () => setOpen(false),
        }
      : null,
  };
}
