// Checks a long list that renders only the rows in view: scrolled to each of
// a few places, few rows are rendered, the rows in view are consecutive, and
// each is drawn where its index puts it (index × pitch below the first row's
// place), up to the last row at the end.
import assert from 'node:assert/strict';

// The selectors of the scroller, of the rows' own column and of a row;
// `index(text)` reads a row's index from its text.
export async function assert_windowed(page, { scroller, column, row, pitch, count, index }) {
  for (const fraction of [0, 0.5, 1]) {
    // The rows follow a scroll a frame or two later: looked at once they
    // fill the view, or after two seconds as they are.
    const view = await page.run_async(
      `const [scroller, column, row, pitch, fraction, done] = arguments;
       const list = document.querySelector(scroller);
       list.scrollTop = (list.scrollHeight - list.clientHeight) * fraction;
       const until = performance.now() + 2000;
       const look = () => {
         const box = list.getBoundingClientRect();
         const top = document.querySelector(column).getBoundingClientRect().top;
         const rows = [...list.querySelectorAll(row)];
         const shown = rows.filter((r) => { const b = r.getBoundingClientRect(); return b.bottom > box.top && b.top < box.bottom; });
         const view = { rendered: rows.length, viewHeight: box.height, shown: shown.map((r) => [r.innerText.trim(), r.getBoundingClientRect().top - top]) };
         if (shown.length * pitch >= box.height - 2 * pitch || performance.now() > until) done(view);
         else requestAnimationFrame(look);
       };
       requestAnimationFrame(look);`,
      scroller,
      column,
      row,
      pitch,
      fraction,
    );
    assert.ok(view.rendered < count / 2, `${view.rendered} of ${count} rows rendered at ${fraction}`);
    assert.ok(
      view.shown.length * pitch >= view.viewHeight - 2 * pitch,
      `${view.shown.length} rows fill the view at ${fraction}`,
    );
    const shown = view.shown.map(([text, top]) => [index(text), top]);
    shown.forEach(([i, top], k) => {
      if (k > 0) assert.equal(i, shown[k - 1][0] + 1, `consecutive at ${fraction}`);
      assert.ok(Math.abs(top - i * pitch) < 1, `row ${i} drawn ${top}px down at ${fraction}`);
    });
    if (fraction === 1) assert.equal(shown.at(-1)[0], count - 1);
  }
}
