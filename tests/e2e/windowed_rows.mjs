// Checks a long list that renders only the rows in view: scrolled to each of
// a few places, few rows are rendered, the rows in view are consecutive, and
// each is drawn where its index puts it (index × pitch below the first row's
// place), up to the last row at the end.
import assert from 'node:assert/strict';

import { wait_for } from './webdriver.mjs';

// The selectors of the scroller, of the rows' own column and of a row;
// `index(text)` reads a row's index from its text.
export async function assert_windowed(page, { scroller, column, row, pitch, count, index }) {
  const fills = (view) => view.shown.length * pitch >= view.viewHeight - 2 * pitch;
  for (const fraction of [0, 0.5, 1]) {
    await page.run(
      'const list = document.querySelector(arguments[0]); list.scrollTop = (list.scrollHeight - list.clientHeight) * arguments[1];',
      scroller,
      fraction,
    );
    // The rows follow a scroll a frame or two later: looked at until they
    // fill the view.
    let view;
    await wait_for(`the rows in view at ${fraction}`, async () => {
      view = await page.run(
        `const [scroller, column, row] = arguments;
         const list = document.querySelector(scroller);
         const box = list.getBoundingClientRect();
         const top = document.querySelector(column).getBoundingClientRect().top;
         const rows = [...list.querySelectorAll(row)];
         const shown = rows.filter((r) => { const b = r.getBoundingClientRect(); return b.bottom > box.top && b.top < box.bottom; });
         return { rendered: rows.length, viewHeight: box.height, shown: shown.map((r) => [r.innerText.trim(), r.getBoundingClientRect().top - top]) };`,
        scroller,
        column,
        row,
      );
      return fills(view);
    }).catch(() => undefined);
    assert.ok(view.rendered < count / 2, `${view.rendered} of ${count} rows rendered at ${fraction}`);
    assert.ok(fills(view), `${view.shown.length} rows fill the view at ${fraction}`);
    const shown = view.shown.map(([text, top]) => [index(text), top]);
    shown.forEach(([i, top], k) => {
      if (k > 0) assert.equal(i, shown[k - 1][0] + 1, `consecutive at ${fraction}`);
      assert.ok(Math.abs(top - i * pitch) < 1, `row ${i} drawn ${top}px down at ${fraction}`);
    });
    if (fraction === 1) assert.equal(shown.at(-1)[0], count - 1);
  }
}
