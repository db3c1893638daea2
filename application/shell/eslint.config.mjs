// The bridge script's lint, run with the page's (frontend's `npm run lint`):
// it is plain script code that runs in the page before the page's own.
export default [
  {
    files: ['bridge.js'],
    languageOptions: {
      sourceType: 'script',
      globals: { window: 'readonly', queueMicrotask: 'readonly', console: 'readonly' },
    },
    rules: {
      'no-undef': 'error',
      'no-unused-vars': 'error',
      'no-shadow': 'error',
      'prefer-const': 'error',
      'no-var': 'error',
      eqeqeq: 'error',
    },
  },
];
