// Checks of what a user meets in the window, run in the page on what it
// shows now: controls a pointer cannot reach, and texts too faint to read.

// The controls shown (in the open dialog, when one is open) that a user
// cannot reach: after scrolling it into view as WebDriver does before a
// click, its middle lies outside the window or under something else.
export const unreachable = (page) =>
  page.run(`
    const dialogs = document.querySelectorAll('.modal-card');
    const scope = dialogs.length ? dialogs[dialogs.length - 1] : document;
    const name = (e) =>
      (e.getAttribute('aria-label') || e.innerText || e.getAttribute('title') || e.id || e.className).trim().replace(/\\s+/g, ' ');
    // Scrolled back afterwards, boxes that clip without scroll bars included.
    const bars = (o) => o === 'auto' || o === 'scroll';
    const scrolled = [...document.querySelectorAll('*')].map((e) => {
      const s = getComputedStyle(e);
      return [e, e.scrollLeft, e.scrollTop, bars(s.overflowX), bars(s.overflowY)];
    });
    const out = [];
    for (const e of scope.querySelectorAll('button, input, select, textarea, a[href], [tabindex]:not([tabindex="-1"])')) {
      if (e.getClientRects().length === 0 || e.closest('[hidden]')) continue;
      e.scrollIntoView({ block: 'nearest', inline: 'nearest' });
      // A box without scroll bars that had to scroll: no user can do that.
      let clipped = false;
      for (const [box, left, top, barsX, barsY] of scrolled) {
        if ((!barsX && box.scrollLeft !== left) || (!barsY && box.scrollTop !== top)) {
          clipped = true;
          box.scrollLeft = left;
          box.scrollTop = top;
        }
      }
      const r = e.getBoundingClientRect();
      const x = r.left + r.width / 2;
      const y = r.top + r.height / 2;
      const inside = x >= 0 && y >= 0 && x < window.innerWidth && y < window.innerHeight;
      const hit = inside ? document.elementFromPoint(x, y) : null;
      if (clipped || !hit || !(hit === e || e.contains(hit))) out.push(name(e));
    }
    for (const [e, left, top] of scrolled) {
      e.scrollLeft = left;
      e.scrollTop = top;
    }
    return out;`);

// The shown texts whose contrast against what lies behind them is below
// 4.5:1 (3:1 for large text: 24px, or 18.66px bold), each as
// {text, owner, ratio}: owner is the nearest element with a class, as
// "tag.class.class". Disabled controls are exempt, as they are for readers.
// Colours are composited as the page draws them: translucent backgrounds
// and opacity over what lies beneath; over a gradient every stop counts.
export const lowContrast = (page) =>
  page.run(`
    const parse = (c) => {
      const m = (c || '').match(/rgba?\\(([^)]*)\\)/);
      if (!m) return null;
      const p = m[1].split(/[ ,/]+/).filter(Boolean).map(Number);
      return [p[0] / 255, p[1] / 255, p[2] / 255, p.length > 3 ? p[3] : 1];
    };
    const stops = (image) => (image && image !== 'none' ? (image.match(/rgba?\\([^)]*\\)/g) || []).map(parse) : []);
    // Premultiplied colours: [r*a, g*a, b*a, a].
    const pre = ([r, g, b, a]) => [r * a, g * a, b * a, a];
    const over = (top, bottom) => top.map((v, i) => v + (1 - top[3]) * bottom[i]);
    const scale = (c, o) => c.map((v) => v * o);
    const lum = ([r, g, b]) => {
      const f = (v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
      return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
    };
    const ratio = (a, b) => {
      const x = lum(a);
      const y = lum(b);
      return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05);
    };
    // Every colour the chain of boxes can show behind (or as) the text:
    // each level is an opacity group over the levels outside it.
    const paint = (chain, ink) => {
      let results = [ink ? pre(ink) : [0, 0, 0, 0]];
      for (let i = chain.length - 1; i >= 0; i--) {
        const s = getComputedStyle(chain[i]);
        const clipText = chain[i] === chain[chain.length - 1] && /text/.test(s.webkitBackgroundClip || s.backgroundClip);
        const fills = [];
        const color = parse(s.backgroundColor);
        // A gradient sized to a small drawing (a field's arrow) is no background.
        const grads = /^auto( auto)?$/.test(s.backgroundSize) ? stops(s.backgroundImage) : [];
        if (!clipText) {
          if (grads.length) for (const g of grads) fills.push(over(pre(g), color ? pre(color) : [0, 0, 0, 0]));
          else fills.push(color ? pre(color) : [0, 0, 0, 0]);
        } else fills.push(color ? pre(color) : [0, 0, 0, 0]);
        const o = Number(s.opacity);
        const next = [];
        for (const r of results) for (const f of fills) next.push(scale(over(r, f), o));
        results = next;
      }
      return results.map((r) => over(r, [1, 1, 1, 1]));
    };
    const owner = (e) => {
      let o = e;
      while (o && !(o.classList && o.classList.length)) o = o.parentElement;
      o = o || e;
      return o.tagName.toLowerCase() + [...(o.classList || [])].map((c) => '.' + c).join('');
    };
    const found = new Map();
    const check = (e, text, style) => {
      if (e.closest(':disabled, [aria-disabled="true"]')) return;
      const chain = [];
      for (let a = e; a; a = a.parentElement) chain.unshift(a);
      const s = style || getComputedStyle(e);
      const own = getComputedStyle(e);
      const clip = /text/.test(own.webkitBackgroundClip || own.backgroundClip);
      const inks = clip ? stops(own.backgroundImage) : [parse(s.color)];
      let worst = Infinity;
      for (const ink of inks) {
        const fg = paint(chain, ink);
        const bg = paint(chain, null);
        for (let i = 0; i < fg.length; i++) worst = Math.min(worst, ratio(fg[i], bg[i]));
      }
      const size = parseFloat(s.fontSize);
      const large = size >= 24 || (size >= 18.66 && Number(s.fontWeight) >= 700);
      if (worst < (large ? 3 : 4.5) - 0.005) {
        const key = owner(e) + '|' + text;
        if (!found.has(key)) found.set(key, { text: text.slice(0, 60), owner: owner(e), ratio: Math.round(worst * 100) / 100 });
      }
    };
    const dialogs = document.querySelectorAll('.modal-overlay');
    const scope = dialogs.length ? dialogs[dialogs.length - 1] : document.body;
    const walker = document.createTreeWalker(scope, NodeFilter.SHOW_TEXT);
    for (let t = walker.nextNode(); t; t = walker.nextNode()) {
      const e = t.parentElement;
      if (!e || t.textContent.trim() === '' || e.closest('svg, script, style, option')) continue;
      const range = document.createRange();
      range.selectNodeContents(t);
      if (![...range.getClientRects()].some((r) => r.width > 0 && r.height > 0)) continue;
      if (getComputedStyle(e).visibility !== 'visible') continue;
      check(e, t.textContent.trim());
    }
    for (const input of scope.querySelectorAll('input, textarea, select')) {
      if (input.getClientRects().length === 0 || input.type === 'checkbox' || input.type === 'radio') continue;
      if (input.value !== '' || input.tagName === 'SELECT') check(input, input.value || input.tagName);
      else if (input.placeholder) check(input, input.placeholder, getComputedStyle(input, '::placeholder'));
    }
    return [...found.values()];`);
