import { defineConfig } from 'vitest/config';
import { bundledPackages } from './bundled-packages.js';

export default defineConfig({
  esbuild: { jsx: 'automatic' },
  plugins: [bundledPackages()],
  build: {
    // The program serves these files itself; nothing is fetched from elsewhere.
    modulePreload: false,
    // The typeface travels inside the style sheet; nothing else is inlined.
    assetsInlineLimit: (file) => file.endsWith('.woff2'),
    rollupOptions: {
      // The web-view event module stays its own file, loaded on demand.
      input: { index: 'index.html', webview: 'src/bridge/webview_events.ts' },
      preserveEntrySignatures: 'exports-only',
      output: {
        entryFileNames: 'assets/[name]-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: 'assets/[name]-[hash][extname]',
      },
    },
  },
  // The bridge script's own table sits beside it, in the shell's folder.
  server: { fs: { allow: ['.', '../application/shell'] } },
  test: {
    environment: 'jsdom',
    // A bound for a hung test only (src/test_support/bounds.ts says why).
    testTimeout: 120_000,
    hookTimeout: 120_000,
    setupFiles: ['src/test_support/bounds.ts'],
    include: ['src/**/*.test.{ts,tsx}', '../application/shell/bridge.test.mjs'],
  },
});
