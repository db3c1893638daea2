// The real window, driven through WebDriver.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { Driver, wait_for } from './webdriver.mjs';

describe('window', () => {
  let driver;
  before(async () => {
    driver = await Driver.start();
  });
  after(async () => {
    await driver?.stop();
  });

  test('shows the shell, switches screens and answers calls', async () => {
    const page = await driver.open();
    try {
      assert.equal(await page.run('return document.title'), 'Reelwright');
      assert.equal(await page.heading(), 'Rename');
      // With nothing stored the default theme is set once the start-up call answers.
      await wait_for('the start-up theme', async () => (await page.theme()) === 'tealwyn');

      await page.click('[data-screen="episodes"]');
      assert.equal(await page.heading(), 'Episodes');
      assert.equal(
        await page.run('return document.querySelector(".sidebar-item.selected").dataset.screen'),
        'episodes',
      );
      await page.click('[data-screen="list"]');
      assert.equal(await page.heading(), 'List');
      assert.equal(await page.run('return document.title'), 'Reelwright');

      assert.deepEqual(await page.invoke('no_such_command', {}), ['rejected', 'command no_such_command not found']);
      assert.deepEqual(await page.invoke('Get_Theme'), ['rejected', 'command Get_Theme not found']);
      assert.deepEqual(await page.invoke('window:close'), ['rejected', 'shell operation window:close is not allowed']);

      // Navigation away from the page's origin is refused.
      await page.run('window.location.href = "http://127.0.0.1:9/"');
      await new Promise((r) => setTimeout(r, 500));
      assert.match(await page.run('return window.location.href'), /^reelwright:\/\/localhost\//);
    } finally {
      await page.close();
    }
  });

  test('ten thousand calls made in one turn each get their own answer, and the window stays up', async () => {
    const page = await driver.open();
    try {
      // Three rounds: answers of one round arrive while the next is sent.
      const wrong = await page.run_async(
        `const done = arguments[arguments.length - 1];
         const round = (k) => Promise.allSettled(Array.from({ length: 10000 }, (_, i) =>
           window.reelwrightBridge.invoke('render_expression', {
             expression: i % 1000 === 7 ? '{name' : '{name}.S{season}',
             bindings: { name: 'Fil\u00e9.' + i, season: String(k) },
           }).then((v) => v === 'Fil\u00e9.' + i + '.S' + k, (e) => i % 1000 === 7 && typeof e === 'string')));
         Promise.all([round(1), round(2), round(3)])
           .then((rounds) => done(rounds.flat().filter((r) => r.value !== true).length), (e) => done(String(e)));`,
      );
      assert.equal(wrong, 0);
      assert.equal(await page.heading(), 'Rename');
    } finally {
      await page.close();
    }
  });

  test('no call waits forever: a refused batch and an answer that does not read fail their calls', async () => {
    const page = await driver.open();
    try {
      // A batch the program cannot read is refused as a whole, not taken as
      // a batch of no calls.
      const refused = await page.run_async(
        `const done = arguments[arguments.length - 1];
         window.webkit.messageHandlers.reelwright.postMessage({ batch: '1\\n>"get_theme"\\n' }).then(done, (e) => done(String(e)));`,
      );
      assert.deepEqual(JSON.parse(refused), [false, 'the batch of calls could not be read']);

      // An answer that is not JSON rejects its call, and so does one that is
      // two values, which would read inside the array of answers; an answer
      // of megabytes and odd text reads whole; the calls of another name
      // between them get their own answers; the bridge goes on answering.
      const outcomes = await page.run_async(
        `const done = arguments[arguments.length - 1];
         const bridge = window.reelwrightBridge;
         const big = JSON.stringify(Array.from({ length: 50000 }, (_, i) => ({ path: '/f/' + i + '\u2028\u00e9\ud83c\udfac', __proto__: null })));
         const unread = (r) => [r.status, String(r.reason).startsWith("the program's answer could not be read")];
         const render = (name) => bridge.invoke('render_expression', { expression: '{name}', bindings: { name } });
         Promise.allSettled([
           bridge.invoke('test_answer', { text: '[1,' }),
           render('between'),
           bridge.invoke('test_answer', { text: big }),
           bridge.invoke('test_answer', { text: '{"__proto__":{"x":1}}' }),
         ]).then(async ([bad, between, large, proto]) => done({
           bad: unread(bad),
           between: between.value,
           two: await Promise.allSettled([bridge.invoke('test_answer', { text: '1,2' }), render('next')]).then(
             ([two, next]) => [...unread(two), next.value]),
           large: large.status === 'fulfilled' && large.value.length === 50000 && large.value[49999].path === '/f/49999\u2028\u00e9\ud83c\udfac',
           proto: proto.status === 'fulfilled' && Object.keys(proto.value).join() === '__proto__' && proto.value.x === undefined,
           after: await bridge.invoke('render_expression', { expression: '{name}', bindings: { name: 'still here' } }),
         }));`,
      );
      assert.deepEqual(outcomes, {
        bad: ['rejected', true],
        between: 'between',
        two: ['rejected', true, 'next'],
        large: true,
        proto: true,
        after: 'still here',
      });
    } finally {
      await page.close();
    }
  });

  test('a large answer given later arrives whole in pieces, and a piece that does not read fails its own call', async () => {
    const page = await driver.open();
    try {
      const outcomes = await page.run_async(
        `const done = arguments[arguments.length - 1];
         const bridge = window.reelwrightBridge;
         const later = (text) => bridge.invoke('test_late_answer', { text });
         // A list's answer, its items' texts joined as its writer joins them.
         const later_list = (items) => bridge.invoke('test_late_answer', { items });
         const elements = Array.from({ length: 50000 }, (_, i) => JSON.stringify({ path: '/f/' + i + ',]}"[{\u2028\u00e9\ud83c\udfac', n: [i, { i }] }));
         const big = '[' + elements.join(',') + ']';
         const bad_first = [...Array(1000).fill('"x"'), 'tru', ...Array(100000).fill('"y"'), '"z"'];
         const bad_last = [...Array(100000).fill('"y"'), 'nul'];
         const unread = (r) => [r.status, String(r.reason).startsWith("the program's answer could not be read")];
         // What the page parses, to see that no one parse took the whole answer.
         const parse = JSON.parse;
         let longest = 0;
         JSON.parse = function (text, reviver) {
           longest = Math.max(longest, String(text).length);
           return parse.call(this, text, reviver);
         };
         Promise.allSettled([later_list(elements), later_list(bad_first), later('[1,2]'), later_list(bad_last), later_list(elements)])
           .then(async ([large, first, small, last, again]) => {
             JSON.parse = parse;
             done({
               large: large.status === 'fulfilled' && JSON.stringify(large.value) === big,
               again: again.status === 'fulfilled' && JSON.stringify(again.value) === big,
               first: unread(first),
               small: small.value,
               last: unread(last),
               parsed_apart: longest > 0 && longest < big.length / 4,
               after: await later('"still here"'),
             });
           }, (e) => { JSON.parse = parse; done(String(e)); });`,
      );
      assert.deepEqual(outcomes, {
        large: true,
        again: true,
        first: ['rejected', true],
        small: [1, 2],
        last: ['rejected', true],
        parsed_apart: true,
        after: 'still here',
      });
    } finally {
      await page.close();
    }
  });

  test('a picked theme applies at once and comes back after a restart', async (t) => {
    let page = await driver.open();
    try {
      await page.click('.sidebar-settings-button');
      await page.click('.theme-card[data-theme-id="white"]');
      assert.equal(await page.theme(), 'white');
      await wait_for('the cards enabled again', () =>
        page.run('return [...document.querySelectorAll(".theme-card")].every((c) => !c.disabled)'),
      );
      await page.click('.modal-actions .action-button');
      assert.equal(await page.run('return document.querySelector(".modal-overlay")'), null);
      await page.click('.sidebar-settings-button');
      assert.equal(await page.run('return document.querySelector(".theme-card.selected").dataset.themeId'), 'white');

      const [state] = await page.invoke('get_theme');
      if (state === 'rejected') {
        t.skip('the settings commands are not built yet');
        return;
      }
      await page.close();
      page = await driver.open();
      await wait_for('the saved theme', async () => (await page.theme()) === 'white');
    } finally {
      await page.close();
    }
  });

  test('the start-up theme comes from the settings', async (t) => {
    mkdirSync(driver.configDir, { recursive: true });
    writeFileSync(path.join(driver.configDir, 'settings.json'), JSON.stringify({ theme: 'ocean' }, null, 2));
    const page = await driver.open();
    try {
      const [state] = await page.invoke('get_theme');
      if (state === 'rejected') {
        t.skip('the settings commands are not built yet');
        return;
      }
      await wait_for('the stored theme', async () => (await page.theme()) === 'ocean');
    } finally {
      await page.close();
    }
  });
});
