// The Rename screen's four dialogs with the state behind them, so the screen
// mounts them with one hook call and a few buttons.
import type { ReactNode } from 'react';

import type { MessageKind } from '../../hooks/useStatusLine';

import { ConfirmRenameDialog } from './ConfirmRenameDialog';
import { FetchDataSettingsDialog } from './FetchDataSettingsDialog';
import { PresetsDialog } from './PresetsDialog';
import { RenameHistoryDialog } from './RenameHistoryDialog';
import { useFetchSettings } from './useFetchSettings';
import type { MetadataSources, SourcesOperation } from './useMetadataSources';
import { usePresets, type PresetStatus, type PresetsHost } from './usePresets';
import { useRenamePlan, type PlanStatus, type RenamePlanHost } from './useRenamePlan';

// The operations of these dialogs, each with its own status timer.
export type DialogOperation = Parameters<PlanStatus>[0] | Parameters<PresetStatus>[0] | SourcesOperation;

export type RenameDialogsHost = Omit<RenamePlanHost, 'status'> &
  Omit<PresetsHost, 'status' | 'otherDialogOpen'> & {
    sources: MetadataSources;
    status: (operation: DialogOperation, text: string, clearAfterMs?: number, kind?: MessageKind) => void;
  };

export interface RenameDialogs {
  // The primary "Rename" button.
  rename: () => void;
  openHistory: () => void;
  openPresets: () => void;
  openFetchSettings: (emptyFields: boolean) => void;
  // The open dialogs, to render inside the screen.
  dialogs: ReactNode;
}

export function useRenameDialogs(host: RenameDialogsHost): RenameDialogs {
  const plan = useRenamePlan(host);
  const settings = useFetchSettings(host.sources);
  const presets = usePresets({
    ...host,
    otherDialogOpen: plan.confirm !== null || plan.history !== null || settings.isOpen,
  });
  return {
    rename: plan.rename,
    openHistory: plan.openHistory,
    openPresets: presets.open,
    openFetchSettings: settings.open,
    dialogs: (
      <>
        {plan.confirm && <ConfirmRenameDialog {...plan.confirm} />}
        {plan.history && <RenameHistoryDialog {...plan.history} />}
        {presets.dialog && <PresetsDialog {...presets.dialog} />}
        {settings.dialog && <FetchDataSettingsDialog {...settings.dialog} />}
      </>
    ),
  };
}
