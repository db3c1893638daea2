// Naming Scheme Presets: nine slots, each applied by a click (or its number
// key, handled by the screen), saved from the scheme being edited, cleared.
import { CrossIcon } from '../../components/icons';
import { DialogMessage } from '../../components/DialogMessage';
import { Modal } from '../../components/Modal';
import { useFocusReturn } from '../../hooks/useFocusReturn';
import { PRESET_SLOTS, type PresetMap } from '../../model/presets';
import { ListIconButton } from './ListParts';

const PRESET_OPERATIONS = ['applyPreset', 'savePreset', 'clearPreset'];

export interface PresetsDialogProps {
  // None before the first answer: every slot then shows as empty.
  presets: PresetMap | null;
  busySlots: ReadonlySet<string>;
  onApply: (slot: string) => void;
  onSave: (slot: string) => void;
  onClear: (slot: string) => void;
  onClose: () => void;
}

export function PresetsDialog({ presets, busySlots, onApply, onSave, onClear, onClose }: PresetsDialogProps) {
  const close = () => {
    if (busySlots.size === 0) onClose();
  };
  // A busy slot's buttons are disabled, and a cleared slot has no clear
  // button: the focus comes back to the pressed one, or to its Save Current.
  const holdFocus = useFocusReturn();
  const saveButton = (slot: string) =>
    document.querySelector<HTMLElement>(`.preset-row[data-slot="${slot}"] .preset-save-button`);
  return (
    <Modal onClose={close} className="presets-dialog">
      <div className="modal-title">Naming Scheme Presets</div>
      <p className="modal-subtitle">
        Save up to 9 naming schemes and jump between them instantly — click a saved one below, or just press its number
        key (<code>1</code>-<code>9</code>) anywhere in the app while no text field is focused.{' '}
        <strong>Save Current</strong> stores whatever naming scheme is active right now into that slot, overwriting
        anything already there.
      </p>
      <div className="modal-plan-list history-batch-list">
        {PRESET_SLOTS.map((slot) => {
          const scheme = presets?.[slot];
          const busy = busySlots.has(slot);
          return (
            <div key={slot} className="preset-row" data-slot={slot}>
              <span className="preset-slot-badge">{slot}</span>
              {scheme !== undefined ? (
                <button
                  type="button"
                  className="preset-expression"
                  title={`Apply: ${scheme}`}
                  disabled={busy}
                  onClick={() => onApply(slot)}
                >
                  {scheme}
                </button>
              ) : (
                <span className="preset-expression preset-expression-empty">Unused</span>
              )}
              <span className="preset-row-actions">
                <button
                  type="button"
                  className="action-button preset-save-button"
                  disabled={busy}
                  onClick={(e) => {
                    holdFocus(e.currentTarget);
                    onSave(slot);
                  }}
                >
                  {busy ? '…' : 'Save Current'}
                </button>
                {scheme !== undefined && (
                  <ListIconButton
                    label={`Clear preset ${slot}`}
                    icon={CrossIcon}
                    className="preset-clear-button"
                    disabled={busy}
                    onClick={(e) => {
                      holdFocus(e.currentTarget, () => saveButton(slot));
                      onClear(slot);
                    }}
                  />
                )}
              </span>
            </div>
          );
        })}
      </div>
      <DialogMessage operations={PRESET_OPERATIONS} />
      <div className="modal-actions">
        <button type="button" className="action-button" disabled={busySlots.size > 0} onClick={close}>
          Close
        </button>
      </div>
    </Modal>
  );
}
