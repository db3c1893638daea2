// Settings: picks one of the five themes, applied at once and saved.
import { useState } from 'react';

import { Modal } from '../components/Modal';
import { useCommand, type Invoke } from '../hooks/useCommand';
import { THEMES, apply_theme, current_theme_id } from './theme';

interface ThemeDialogProps {
  open: boolean;
  onClose: () => void;
}

export function ThemeDialog({ open, onClose }: ThemeDialogProps) {
  // A save still running when the dialog closes keeps the cards disabled on
  // its next opening.
  const [pending, setPending] = useState<string | null>(null);
  // Held here, not by the cards: the save's answer counts after closing.
  const cmd = useCommand();
  if (!open) return null;
  return <ThemeCards invoke={cmd.invoke} pending={pending} setPending={setPending} onClose={onClose} />;
}

function ThemeCards({
  invoke,
  pending,
  setPending,
  onClose,
}: {
  invoke: Invoke;
  pending: string | null;
  setPending: (id: string | null) => void;
  onClose: () => void;
}) {
  // Each opening starts from the theme shown now.
  const [picked, setPicked] = useState(current_theme_id);

  const pick = (id: string) => {
    if (id === picked || pending) return;
    setPending(id);
    apply_theme(id);
    setPicked(id);
    // A failed save is not shown: the theme stays applied for this run.
    invoke('save_theme', { theme: id })
      .catch(() => undefined)
      .finally(() => setPending(null));
  };

  return (
    <Modal onClose={onClose} closeOnEscape={false} compact>
      <div className="modal-title">Settings</div>
      <label className="modal-field-label">Theme</label>
      <p className="modal-subtitle">
        Pick a color theme for the whole app. Applies immediately and remembers your choice.
      </p>
      <div className="theme-grid">
        {THEMES.map((theme) => (
          <button
            key={theme.id}
            type="button"
            className={`theme-card${theme.id === picked ? ' selected' : ''}`}
            title={theme.description}
            data-theme-id={theme.id}
            disabled={pending !== null}
            onClick={() => pick(theme.id)}
          >
            <span className="theme-swatch">
              {theme.swatch.map((colour, i) => (
                <span key={i} className="theme-swatch-chip" style={{ background: colour }} />
              ))}
            </span>
            <span className="theme-card-name">{theme.name}</span>
            {theme.id === picked && <span className="theme-card-check">✓</span>}
          </button>
        ))}
      </div>
      <div className="modal-actions">
        <button type="button" className="action-button primary" onClick={onClose}>
          Done
        </button>
      </div>
    </Modal>
  );
}
