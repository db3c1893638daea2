// The Rename screen's plan as the window tests drive it: its buttons, the
// rows of its cards, the naming scheme, and opening the plan.
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import path from 'node:path';

import { wait_for } from './webdriver.mjs';

export const button = (label) => `.list-icon-button[aria-label="${label}"]`;
export const RENAME = '.rename-actions .action-button.primary';
export const CONFIRM = '.modal-actions .action-button.primary';
export const STATUS = '.status-bar';

// The rows of one card as "text|badge".
export const rows = (page, card) =>
  page.run(
    `const card = [...document.querySelectorAll('.list-card')].find((c) => c.querySelector('.list-card-title').textContent === arguments[0]);
     return [...card.querySelectorAll('.list-row')].map((r) =>
       r.querySelector('.list-row-text').textContent + '|' + (r.querySelector('.list-row-badge')?.textContent ?? ''));`,
    card,
  );
export const waitRows = (page, card, expected) =>
  wait_for(`${card} rows ${JSON.stringify(expected)}`, async () => {
    const got = await rows(page, card);
    return JSON.stringify(got) === JSON.stringify(expected) ? got : false;
  }).catch(async (e) => {
    assert.deepEqual(await rows(page, card), expected, e.message);
  });

// Every file under `dir`, as paths relative to it, sorted.
export function tree(dir) {
  const out = [];
  const walk = (sub) => {
    for (const e of readdirSync(path.join(dir, sub), { withFileTypes: true })) {
      const rel = sub ? `${sub}/${e.name}` : e.name;
      if (e.isDirectory()) walk(rel);
      else out.push(rel);
    }
  };
  walk('');
  return out.sort();
}

export async function setScheme(page, scheme) {
  if (!(await page.run('return !!document.getElementById("expression")'))) await page.click(button('Naming Scheme'));
  await page.clear('#expression');
  if (scheme !== '') await page.type('#expression', scheme);
  // What comes next (a save, a preset, the previews) reads the field: its
  // keys are waited for, not assumed handled once sent.
  await wait_for(
    `the naming scheme to read ${JSON.stringify(scheme)}`,
    async () => (await page.run('return document.getElementById("expression").value')) === scheme,
  );
}

// A key pressed with nothing focused, as a user's key press on the page.
export async function press(page, key) {
  await page.run('document.activeElement?.blur()');
  await page.driver.request('POST', `${page.base}/actions`, {
    actions: [
      {
        type: 'key',
        id: 'keyboard',
        actions: [
          { type: 'keyDown', value: key },
          { type: 'keyUp', value: key },
        ],
      },
    ],
  });
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
export const dialogShown = (page) => page.run('return document.querySelector(".modal-card") !== null');

// Presses Rename until the plan opens. Right after a change the previews are
// a run behind and Rename rightly plans nothing ("Nothing to rename yet").
export async function openPlan(page) {
  await wait_for('the plan to open', async () => {
    if (await dialogShown(page)) return true;
    await page.click(RENAME);
    await sleep(150);
    return dialogShown(page);
  });
}

// Presses Rename until the status shows `expected`, for the same reason.
export async function renameGives(page, expected) {
  let last;
  await wait_for(`Rename to say ${expected}`, async () => {
    await page.click(RENAME);
    await sleep(150);
    last = await page.run('return document.querySelector(".status-bar")?.innerText.trim() ?? null');
    assert.equal(await dialogShown(page), false, 'no plan opens');
    return last === expected;
  }).catch(() => assert.equal(last, expected));
}

export const overlayGone = (page) =>
  wait_for(
    'the dialog to close',
    async () => await page.run('return document.querySelector(".modal-overlay") === null'),
  );
