// Lists the npm packages whose code or files end up in the built page, so
// the program's copyright file names exactly what it carries. The list is
// written only when the build asks for it (REELWRIGHT_PAGE_PACKAGES names
// the file); the page itself is untouched.
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';

// The package folder of a file under node_modules, the innermost one when
// packages are nested.
function packageFolder(file) {
  const parts = file.split(/[\\/]/);
  const at = parts.lastIndexOf('node_modules');
  if (at < 0 || at + 1 >= parts.length) return null;
  const length = parts[at + 1].startsWith('@') ? 3 : 2;
  if (at + length > parts.length) return null;
  return parts.slice(0, at + length).join('/');
}

// url() references of a style sheet that name a package's file, such as
// the typeface files, which reach the page without being modules, also from
// the sheets it pulls in with @import (inlined before they could be modules).
const URL_REFERENCE = /url\(\s*(['"]?)([^'")]+)\1\s*\)/g;
const IMPORT = /@import\s+(?:url\(\s*)?(['"])([^'"]+)\1/g;
const BARE = /^(?![./]|[a-z]+:|#)/i;

async function styleSheetReferences(context, code, file, found, seen) {
  if (seen.has(file)) return;
  seen.add(file);
  for (const match of code.matchAll(URL_REFERENCE)) {
    const reference = match[2].trim();
    if (!BARE.test(reference)) continue;
    const resolved = await context.resolve(reference, file);
    if (resolved) found.add(resolved.id.split('?')[0]);
  }
  for (const match of code.matchAll(IMPORT)) {
    const resolved = await context.resolve(match[2], file);
    if (!resolved) continue;
    const sheet = resolved.id.split('?')[0];
    found.add(sheet);
    await styleSheetReferences(context, readFileSync(sheet, 'utf8'), sheet, found, seen);
  }
}

export function bundledPackages() {
  const target = process.env.REELWRIGHT_PAGE_PACKAGES;
  const referenced = new Set();
  return {
    name: 'reelwright-bundled-packages',
    enforce: 'pre',
    async transform(code, id) {
      const file = id.split('?')[0];
      if (target && file.endsWith('.css')) await styleSheetReferences(this, code, file, referenced, new Set());
      return null;
    },
    generateBundle() {
      if (!target) return;
      const folders = new Set();
      for (const file of [...this.getModuleIds(), ...referenced]) {
        const folder = packageFolder(file.replace(/^\0/, '').split('?')[0]);
        if (folder) folders.add(folder);
      }
      const packages = [...folders].map((folder) => {
        const manifest = JSON.parse(readFileSync(path.join(folder, 'package.json'), 'utf8'));
        return { name: manifest.name, version: manifest.version, folder };
      });
      packages.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
      writeFileSync(target, JSON.stringify(packages, null, 2) + '\n');
    },
  };
}
