// The dialog frame: a backdrop over the screen and the box of the dialog.
// While it is open the keyboard stays inside the box (focus moves in on
// opening, Tab and Shift+Tab go round its controls, and focus goes back to
// where it was on closing), and only a press and a release both on the
// backdrop itself close it: a drag that starts inside the box and ends
// outside is no click on the backdrop. Escape closes it as the backdrop
// does (`onClose` refuses while the dialog is busy), unless the dialog
// keeps Escape out.
import { useEffect, useRef, type ReactNode } from 'react';

import { useLatest } from '../hooks/useLatest';

interface ModalProps {
  onClose: () => void;
  // Whether Escape closes the dialog.
  closeOnEscape?: boolean;
  compact?: boolean;
  className?: string;
  children: ReactNode;
}

const FOCUSABLE = [
  'a[href]',
  'button:not(:disabled)',
  'input:not(:disabled)',
  'select:not(:disabled)',
  'textarea:not(:disabled)',
  '[tabindex]:not([tabindex="-1"])',
].join(',');

function focusables(card: HTMLElement): HTMLElement[] {
  return [...card.querySelectorAll<HTMLElement>(FOCUSABLE)];
}

// The dialog opened last is the one that holds the keyboard.
function is_topmost(overlay: HTMLElement): boolean {
  const all = document.querySelectorAll('.modal-overlay');
  return all[all.length - 1] === overlay;
}

export function Modal({ onClose, closeOnEscape = true, compact = false, className, children }: ModalProps) {
  const classes = ['modal-card', compact && 'modal-card-compact', className].filter(Boolean).join(' ');
  const overlayRef = useRef<HTMLDivElement>(null);
  const cardRef = useRef<HTMLDivElement>(null);
  const pressedOnBackdrop = useRef(false);
  const releasedOnBackdrop = useRef(false);
  const escape = useLatest({ onClose, closeOnEscape });

  useEffect(() => {
    const overlay = overlayRef.current!;
    const card = cardRef.current!;
    const before = document.activeElement;
    card.focus();

    const onKeyDown = (e: KeyboardEvent) => {
      if (!is_topmost(overlay)) return;
      if (e.key === 'Escape') {
        if (!escape.current.closeOnEscape) return;
        e.preventDefault();
        e.stopPropagation();
        escape.current.onClose();
        return;
      }
      if (e.key !== 'Tab') return;
      const items = focusables(card);
      const active = document.activeElement;
      const first = items[0] ?? card;
      const last = items[items.length - 1] ?? card;
      // Focus that fell out of the box (a focused button turned disabled,
      // a click on the backdrop) comes back in at the near end.
      const outside = !(active instanceof Node) || !card.contains(active) || active === card;
      if (outside || (e.shiftKey ? active === first : active === last)) {
        e.preventDefault();
        (e.shiftKey ? last : first).focus();
      }
    };
    const onFocusIn = (e: FocusEvent) => {
      if (is_topmost(overlay) && e.target instanceof Node && !card.contains(e.target)) card.focus();
    };
    document.addEventListener('keydown', onKeyDown, true);
    document.addEventListener('focusin', onFocusIn);
    return () => {
      document.removeEventListener('keydown', onKeyDown, true);
      document.removeEventListener('focusin', onFocusIn);
      if (before instanceof HTMLElement && before.isConnected) before.focus();
    };
  }, [escape]);

  return (
    <div
      ref={overlayRef}
      className="modal-overlay"
      onMouseDown={(e) => {
        pressedOnBackdrop.current = e.target === e.currentTarget;
        // A press on the backdrop leaves the focus in the box.
        if (pressedOnBackdrop.current) e.preventDefault();
      }}
      onMouseUp={(e) => {
        releasedOnBackdrop.current = e.target === e.currentTarget;
      }}
      onClick={(e) => {
        const onBackdrop = pressedOnBackdrop.current && releasedOnBackdrop.current && e.target === e.currentTarget;
        pressedOnBackdrop.current = false;
        releasedOnBackdrop.current = false;
        if (onBackdrop) onClose();
      }}
    >
      <div ref={cardRef} className={classes} role="dialog" aria-modal="true" tabIndex={-1}>
        {children}
      </div>
    </div>
  );
}
