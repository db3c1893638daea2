// The five colour themes. The active one is the data-theme attribute of the
// root element; every colour of the style sheet follows it.

export interface ColorTheme {
  id: string;
  name: string;
  description: string;
  swatch: [string, string, string];
}

export const THEMES: readonly ColorTheme[] = [
  {
    id: 'tealwyn',
    name: 'Tealwyn',
    description: 'The original dark teal & green look.',
    swatch: ['#08252b', '#55d7a9', '#52c7db'],
  },
  {
    id: 'white',
    name: 'White',
    description: 'White background, black text, colorful accents.',
    swatch: ['#ffffff', '#1f9d74', '#157e9c'],
  },
  {
    id: 'black',
    name: 'Black',
    description: 'True black background, white text, grayscale accents.',
    swatch: ['#000000', '#e5e5e5', '#bfbfbf'],
  },
  {
    id: 'ocean',
    name: 'Ocean',
    description: 'A cool blue-toned dark theme.',
    swatch: ['#071c2e', '#4fd0e8', '#5aa9ff'],
  },
  {
    id: 'sunset',
    name: 'Sunset',
    description: 'A warm amber-toned dark theme.',
    swatch: ['#2b1408', '#f0955a', '#f0b66b'],
  },
];

export const DEFAULT_THEME = 'tealwyn';

// Exactly one of the five ids: no trimming, no case folding.
export function is_theme_id(value: unknown): value is string {
  return typeof value === 'string' && THEMES.some((t) => t.id === value);
}

export function apply_theme(id: string): void {
  document.documentElement.setAttribute('data-theme', id);
}

// The theme shown now, as the dialog starts from it.
export function current_theme_id(): string {
  const value = document.documentElement.getAttribute('data-theme');
  return is_theme_id(value) ? value : DEFAULT_THEME;
}
