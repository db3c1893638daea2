// A settings dialog's credential row: its label, the field, and the button
// that removes the stored value. What is stored is never shown, only whether
// something is.
import type { MouseEvent } from 'react';

const MASK = '••••••••••';

interface SecretFieldProps {
  id: string;
  label: string;
  // What the field holds, as the "already saved" hint names it ("token").
  noun: string;
  stored: boolean;
  // The hint while nothing is stored.
  placeholder: string;
  value: string;
  onChange: (text: string) => void;
  // A name is shown as typed; the rest are masked.
  plain?: boolean;
  // Given (not false) while something is stored to remove.
  remove?: { label: string; disabled: boolean; onClick: (e: MouseEvent<HTMLButtonElement>) => void } | false;
}

export function SecretField({
  id,
  label,
  noun,
  stored,
  placeholder,
  value,
  onChange,
  plain = false,
  remove,
}: SecretFieldProps) {
  const saved = `already saved — enter a new ${noun} to replace it`;
  return (
    <>
      <label className="modal-field-label" htmlFor={id}>
        {label}
      </label>
      <input
        id={id}
        className="modal-text-input"
        type={plain ? 'text' : 'password'}
        autoComplete="off"
        spellCheck={false}
        placeholder={stored ? (plain ? saved : `${MASK} (${saved})`) : placeholder}
        value={value}
        onChange={(e) => onChange(e.target.value)}
      />
      {remove && (
        <button
          type="button"
          className="action-button modal-inline-remove"
          disabled={remove.disabled}
          onClick={remove.onClick}
        >
          {remove.label}
        </button>
      )}
    </>
  );
}
