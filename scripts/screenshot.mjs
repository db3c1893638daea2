// Draws the README's picture of the Rename screen with the window tests' own
// machinery: the test build under WebDriver, a folder of made-up episode and
// movie files, and the fake catalogue answering Fetch Data.
//   node scripts/screenshot.mjs OUT.png   (scripts/screenshot.sh sets it up)
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { FakeServices } from '../tests/e2e/fake_services.mjs';
import { Driver, wait_for } from '../tests/e2e/webdriver.mjs';

const out = process.argv[2];
const files = [
  'Harbor.Lights.S01E01.1080p.WEB.mkv',
  'Harbor.Lights.S01E02.1080p.WEB.mkv',
  'Harbor.Lights.S01E03.1080p.WEB.mkv',
  'Harbor.Lights.S02E01.720p.HDTV.mkv',
  'Night.Train.2011.720p.BluRay.mp4',
];
const rowTexts = (page) => page.run('return [...document.querySelectorAll(".list-card:last-child .list-row-text")].map((e) => e.textContent)');

const fake = await FakeServices.start();
const driver = await Driver.start({ env: fake.env() });
const dir = mkdtempSync(path.join(tmpdir(), 'reelwright-shot-'));
try {
  for (const name of files) writeFileSync(path.join(dir, name), '');
  mkdirSync(driver.configDir, { recursive: true });
  writeFileSync(
    path.join(driver.configDir, 'settings.json'),
    JSON.stringify({ tv_metadata_source: 'tvmaze', movie_metadata_source: 'tmdb', tmdb_token: 'token' }, null, 2),
  );
  driver.scriptDialogs([{ paths: [dir] }]);
  const page = await driver.open();
  await page.click('.list-card:first-child .list-icon-button[aria-label="Load Files"]');
  await page.click('.load-menu-popup button:last-child');
  await wait_for('the files', async () => (await rowTexts(page)).length === files.length);
  await page.click('.rename-actions .action-button');
  await wait_for('the fetched titles', async () => (await rowTexts(page)).some((t) => t.includes('Low Tide')), 30000);
  // The status line of the fetch clears by itself.
  await wait_for('a quiet status line', () => page.run('return !document.querySelector(".status-bar")'), 30000);
  await page.click('.list-card:first-child .list-row:nth-child(2)');
  writeFileSync(out, await page.screenshot());
  await page.close();
} finally {
  await driver.stop();
  await fake.stop();
  rmSync(dir, { recursive: true, force: true });
}
