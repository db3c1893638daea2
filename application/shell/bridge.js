// The bridge, placed in the page before its own scripts (the build embeds
// this file in the program). Every call carries its arguments as JSON text,
// and every answer is the JSON value the command wrote, so a rejection value
// reaches the page as the command wrote it. The wire, batches of calls as
// lines and the answers that come back, is described in call_batch.h.
(() => {
  if (window.reelwrightBridge) return;
  const handler = window.webkit.messageHandlers.reelwright;
  const listeners = new Map();
  // The calls of one turn travel together, with consecutive ids; a batch
  // keeps each call's resolve and reject by its place until it is answered,
  // and stays open while any of its calls waits for a later delivery.
  const open = [];
  let nextId = 1;
  let nextCall = 1;
  let queued = null;
  // `texts` holds the lines of the message after the first call's id: each
  // call's arguments as the JSON text they already are, not a string that
  // holds it (nothing is escaped twice), and before each run of calls to one
  // name a line with the name.
  const new_batch = () => ({ first: nextCall, name: null, texts: [], resolves: [], rejects: [], waiting: 0 });
  // Every call's promise is made with this one executor, so a call makes no
  // function of its own: it runs at once, inside send, for the queued batch.
  const keep = (resolve, reject) => {
    queued.resolves.push(resolve);
    queued.rejects.push(reject);
  };
  const settle = (batch, at, ok, value) => {
    const resolve = batch.resolves[at];
    if (resolve === undefined) return;
    const reject = batch.rejects[at];
    batch.resolves[at] = undefined;
    batch.rejects[at] = undefined;
    if (--batch.waiting === 0) {
      const i = open.indexOf(batch);
      if (i >= 0) open.splice(i, 1);
    }
    if (ok) resolve(value);
    else reject(value);
  };
  const fail = (batch, value) => {
    for (let at = 0; at < batch.resolves.length && batch.waiting > 0; at++) settle(batch, at, false, value);
  };
  // The batch that holds call `id`, while it waits for an answer.
  const batch_of = (id) => {
    for (const batch of open) if (id >= batch.first && id < batch.first + batch.resolves.length) return batch;
    return null;
  };
  // The elements of a large answer that came ahead of its last part, by call
  // id. WebKit hands the page every message that has come in at one go, and
  // a large answer's pieces come in together: each is read in a turn of its
  // own, so that reading them does not hold the page in one stretch, and
  // the answer's last part waits behind its pieces.
  const pieces = new Map();
  const unread = [];
  const unreadFor = new Map();
  let reading = false;
  const readToken = `reelwright-bridge-read-${Math.random()}`;
  const read_piece = (text, id) => {
    const batch = batch_of(id);
    if (batch === null || batch.resolves[id - batch.first] === undefined) return;
    let elements;
    try {
      // A piece is an array of its own: read as it came, with no copy.
      elements = JSON.parse(text);
    } catch (e) {
      pieces.delete(id);
      settle(batch, id - batch.first, false, `the program's answer could not be read: ${e}`);
      return;
    }
    const kept = pieces.get(id);
    if (kept === undefined) pieces.set(id, elements);
    else for (let k = 0; k < elements.length; k++) kept.push(elements[k]);
  };
  // Settles call `id`; an answer that came in pieces takes the elements of
  // its pieces first: an array's own, an object's those of its last member.
  // `read` is false when its last part did not read.
  const complete = (id, ok, value, read, batch) => {
    const kept = pieces.size > 0 ? pieces.get(id) : undefined;
    if (kept !== undefined) {
      pieces.delete(id);
      if (read && Array.isArray(value)) {
        for (let e = 0; e < value.length; e++) kept.push(value[e]);
        value = kept;
      } else if (read) {
        const keys = value !== null && typeof value === 'object' ? Object.keys(value) : [];
        const last = keys[keys.length - 1];
        const tail = last === undefined ? undefined : value[last];
        if (Array.isArray(tail)) {
          for (let e = 0; e < tail.length; e++) kept.push(tail[e]);
          value[last] = kept;
        } else {
          // Pieces with nowhere to go: the answer is not whole.
          ok = false;
          value = "the program's answer could not be read: its pieces fit no list";
        }
      }
    }
    const b = batch && id >= batch.first && id < batch.first + batch.resolves.length ? batch : batch_of(id);
    if (b) settle(b, id - b.first, ok, value);
  };
  const read_later = () => {
    if (reading) return;
    reading = true;
    window.postMessage(readToken, '*');
  };
  // As many of the unread pieces as a few milliseconds allow, one at least.
  const read_unread = () => {
    reading = false;
    const until = window.performance.now() + 4;
    do {
      const entry = unread.shift();
      const left = unreadFor.get(entry.id) - 1;
      if (left === 0) unreadFor.delete(entry.id);
      else unreadFor.set(entry.id, left);
      if (entry.text !== undefined) read_piece(entry.text, entry.id);
      else complete(entry.id, entry.ok, entry.value, entry.read, null);
    } while (unread.length > 0 && window.performance.now() < until);
    if (unread.length > 0) read_later();
  };
  window.addEventListener(
    'message',
    (e) => {
      if (e.source !== window || e.data !== readToken) return;
      e.stopImmediatePropagation();
      read_unread();
    },
    true,
  );
  const piece = (text, id) => {
    unread.push({ id, text });
    unreadFor.set(id, (unreadFor.get(id) ?? 0) + 1);
    read_later();
  };
  // Every call made in one turn of the page's scripts leaves in one message,
  // its lines each ended by a line feed. The answers come back in its reply
  // or later through deliver. A message
  // that cannot go, or that the program refuses, fails every call in it, so
  // no call waits for an answer that will never come.
  const flush = () => {
    const batch = queued;
    queued = null;
    batch.waiting = batch.resolves.length;
    open.push(batch);
    const text = `${batch.first}\n${batch.texts.join('\n')}\n`;
    batch.texts = null;
    let sent;
    try {
      sent = handler.postMessage({ batch: text });
    } catch (e) {
      fail(batch, String(e));
      return;
    }
    // The reply: [ok, value], then, when calls answered at once, the index
    // and the array of their answers, each after a line feed.
    sent.then(
      (reply) => {
        const cut = reply.indexOf('\n');
        const [ok, value] = JSON.parse(cut < 0 ? reply : reply.slice(0, cut));
        if (cut >= 0) {
          const cut2 = reply.indexOf('\n', cut + 1);
          deliver(reply.slice(cut2 + 1), reply.slice(cut + 1, cut2), batch);
        }
        if (!ok) fail(batch, value);
      },
      (e) => fail(batch, String(e)),
    );
  };
  // The answers of calls: `text` is the JSON array of their values, a line
  // each, `index` an entry for each, comma-separated, "ok" or, where the
  // call's id is not the previous entry's plus one, "step ok" (the first
  // entry's previous id is 0); `batch`, when given, is the batch whose reply
  // brought them. The index is read by character, so that an answer makes
  // no strings or arrays of its own.
  const deliver = (text, index, batch) => {
    if (index === '') return;
    const ids = [];
    const oks = [];
    let number = 0;
    let negative = false;
    let step = 1;
    let id = 0;
    for (let at = 0; at <= index.length; at++) {
      const c = at < index.length ? index.charCodeAt(at) : 44;
      if (c >= 48 && c <= 57) number = number * 10 + (c - 48);
      else if (c === 45) negative = true;
      else {
        // A space ends an entry's step, a comma the entry.
        if (c === 32) step = negative ? -number : number;
        else {
          id += step;
          ids.push(id);
          oks.push(number === 1);
          step = 1;
        }
        number = 0;
        negative = false;
      }
    }
    let values = null;
    try {
      values = JSON.parse(text);
    } catch {
      // Read each alone, below.
    }
    // A text that does not read as a whole, or holds some other number of
    // values than the index has entries (an answer that is not one JSON
    // value), has each value read alone from its line: one that does not
    // read fails its own call, and no call is left waiting or handed
    // another's answer.
    const whole = Array.isArray(values) && values.length === ids.length;
    const lines = whole ? null : text.split('\n');
    for (let k = 0; k < ids.length; k++) {
      let ok = oks[k];
      let value;
      let read = true;
      if (whole) value = values[k];
      else {
        try {
          // The first line opens the array; every line ends with a comma,
          // the last with the closing bracket.
          value = JSON.parse(lines[k].slice(k === 0 ? 1 : 0, -1));
        } catch (e) {
          ok = false;
          read = false;
          value = `the program's answer could not be read: ${e}`;
        }
      }
      // The last part of an answer whose pieces are still to be read waits
      // behind them.
      if (unreadFor.size > 0 && unreadFor.has(ids[k])) {
        unread.push({ id: ids[k], ok, value, read });
        unreadFor.set(ids[k], unreadFor.get(ids[k]) + 1);
      } else complete(ids[k], ok, value, read, batch);
    }
  };
  const send = (name, args) => {
    let text;
    try {
      // A value that JSON cannot hold (a function) is sent as null.
      text = JSON.stringify(args === undefined ? {} : args) ?? 'null';
    } catch (e) {
      return Promise.reject(e);
    }
    if (queued === null) {
      queued = new_batch();
      queueMicrotask(flush);
    }
    const batch = queued;
    nextCall++;
    const callName = String(name);
    if (callName !== batch.name) {
      // A new run opens with its name. A lone surrogate, which the program's
      // strict reader refuses, becomes U+FFFD, as the call's name it finds
      // no command by.
      batch.texts.push(`>${JSON.stringify(callName.toWellFormed())}`);
      batch.name = callName;
    }
    batch.texts.push(text);
    return new Promise(keep);
  };
  const bridge = Object.freeze({
    invoke: (name, args) => send(name, args),
    async listen(event, handlerFn) {
      await send('event:listen', { event });
      const id = nextId++;
      if (!listeners.has(event)) listeners.set(event, new Map());
      listeners.get(event).set(id, handlerFn);
      return () => bridge.unlisten(event, id);
    },
    async unlisten(event, id) {
      listeners.get(event)?.delete(id);
      await send('event:unlisten', { event, id });
    },
    emit(event, payload) {
      for (const fn of [...(listeners.get(event)?.values() ?? [])]) {
        try {
          fn({ event, payload });
        } catch (e) {
          console.error(e);
        }
      }
    },
    deliver: (text, index) => deliver(text, index),
    piece: (text, id) => piece(text, Number(id)),
  });
  Object.defineProperty(window, 'reelwrightBridge', { value: bridge });
})();
