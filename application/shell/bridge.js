// The bridge, placed in the page before its own scripts (the build embeds
// this file in the program). Every call carries its arguments as JSON text,
// and every answer is the JSON value the command wrote, so a rejection value
// reaches the page as the command wrote it.
(() => {
  if (window.reelwrightBridge) return;
  const handler = window.webkit.messageHandlers.reelwright;
  const listeners = new Map();
  const waiting = new Map();
  let nextId = 1;
  let nextCall = 1;
  let queued = null;
  const fail = (batch, value) => {
    for (const [id] of batch) {
      const w = waiting.get(id);
      waiting.delete(id);
      if (w) w[1](value);
    }
  };
  // Every call made in one turn of the page's scripts leaves in one message;
  // the answers come back through deliver, many at a time. A message that
  // cannot go, or that the program refuses, fails every call in it, so no
  // call waits for an answer that will never come.
  const flush = () => {
    const batch = queued;
    queued = null;
    // Each call's arguments go in as the JSON text they already are, not
    // as a string that holds it: nothing is escaped twice.
    let text = '[';
    for (const [id, name, args] of batch)
      text += `${text.length > 1 ? ',' : ''}[${id},${JSON.stringify(name)},${args}]`;
    let sent;
    try {
      sent = handler.postMessage({ batch: text + ']' });
    } catch (e) {
      fail(batch, String(e));
      return;
    }
    // The reply: [ok, value] as JSON text, then, each after a line feed, the
    // index and the text of the answers the calls gave at once.
    sent.then(
      (reply) => {
        const cut = reply.indexOf('\n');
        const [ok, value] = JSON.parse(cut < 0 ? reply : reply.slice(0, cut));
        if (cut >= 0) {
          const cut2 = reply.indexOf('\n', cut + 1);
          deliver(reply.slice(cut2 + 1), reply.slice(cut + 1, cut2));
        }
        if (!ok) fail(batch, value);
      },
      (e) => fail(batch, String(e)),
    );
  };
  // The answers of a text that does not read as a whole, each value read
  // alone from where the index puts it: one that does not read fails its own
  // call, and no call is left waiting.
  const each_answer = (text, index) => {
    const answers = [];
    let at = 1; // past the opening bracket
    for (const entry of index.split(',')) {
      const [id, ok, length] = entry.split(' ').map(Number);
      at += `[${id},${ok ? 'true' : 'false'},`.length;
      const value = text.slice(at, at + length);
      at += length + 2; // the closing bracket and the comma
      try {
        answers.push([id, ok === 1, JSON.parse(value)]);
      } catch (e) {
        answers.push([id, false, `the program's answer could not be read: ${e}`]);
      }
    }
    return answers;
  };
  // The answers of calls: `text` holds [id, ok, value] triples in order,
  // `index` "id ok length" for each.
  const deliver = (text, index) => {
    let answers;
    try {
      answers = JSON.parse(text);
    } catch {
      answers = each_answer(text, index);
    }
    for (const [id, ok, value] of answers) {
      const w = waiting.get(id);
      if (!w) continue;
      waiting.delete(id);
      if (ok) w[0](value);
      else w[1](value);
    }
  };
  const send = (name, args) =>
    new Promise((resolve, reject) => {
      // A value that JSON cannot hold (a function) is sent as null.
      const text = JSON.stringify(args === undefined ? {} : args) ?? 'null';
      const id = nextCall++;
      waiting.set(id, [resolve, reject]);
      if (queued === null) {
        queued = [];
        queueMicrotask(flush);
      }
      queued.push([id, String(name), text]);
    });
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
    deliver,
  });
  Object.defineProperty(window, 'reelwrightBridge', { value: bridge });
})();
