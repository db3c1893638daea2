// The nine naming-scheme presets and the number keys that apply them.

export const PRESET_SLOTS = ['1', '2', '3', '4', '5', '6', '7', '8', '9'] as const;
export type PresetMap = Readonly<Record<string, string>>;

// The map of a `list_presets` answer: slot digits to texts, anything else dropped.
export function read_presets(answer: unknown): Record<string, string> {
  const presets: Record<string, string> = {};
  if (answer === null || typeof answer !== 'object' || Array.isArray(answer)) return presets;
  for (const slot of PRESET_SLOTS) {
    const scheme = (answer as Record<string, unknown>)[slot];
    if (typeof scheme === 'string') presets[slot] = scheme;
  }
  return presets;
}

// What the key handler reads of a key press and its target.
export interface PresetKeyPress {
  key: string;
  ctrlKey: boolean;
  altKey: boolean;
  metaKey: boolean;
  target: { tagName?: string; type?: string; isContentEditable?: boolean } | null;
}

// Input types that take no typed text, so a digit pressed on them is a key.
const NON_TEXT_INPUTS = new Set(['button', 'checkbox', 'color', 'file', 'image', 'radio', 'range', 'reset', 'submit']);

function takes_text(target: PresetKeyPress['target']): boolean {
  if (!target) return false;
  if (target.isContentEditable) return true;
  const tag = (target.tagName ?? '').toUpperCase();
  if (tag === 'TEXTAREA') return true;
  return tag === 'INPUT' && !NON_TEXT_INPUTS.has((target.type ?? 'text').toLowerCase());
}

// The slot a key press applies, or null: a single digit 1-9 without Ctrl,
// Alt or Meta, not typed into a text field, and no dialog open.
export function preset_key_slot(press: PresetKeyPress, dialogOpen: boolean): string | null {
  if (dialogOpen || press.ctrlKey || press.altKey || press.metaKey) return null;
  if (!/^[1-9]$/.test(press.key)) return null;
  return takes_text(press.target) ? null : press.key;
}
