// The dialog frame: a backdrop that closes the dialog when clicked, over a
// box whose own clicks never reach the backdrop.
import type { ReactNode } from 'react';

interface ModalProps {
  onClose: () => void;
  compact?: boolean;
  className?: string;
  children: ReactNode;
}

export function Modal({ onClose, compact = false, className, children }: ModalProps) {
  const classes = ['modal-card', compact && 'modal-card-compact', className].filter(Boolean).join(' ');
  return (
    <div className="modal-overlay" onClick={onClose}>
      <div className={classes} onClick={(e) => e.stopPropagation()}>
        {children}
      </div>
    </div>
  );
}
