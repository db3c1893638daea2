// The bridge, placed in the page before its own scripts (the build embeds
// this file in the program). Every call carries its arguments as JSON text,
// and every answer is the JSON value the command wrote, so a rejection value
// reaches the page as the command wrote it.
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
  const new_batch = () => ({ first: nextCall, names: [], texts: [], resolves: [], rejects: [], waiting: 0 });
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
  // Every call made in one turn of the page's scripts leaves in one message;
  // the answers come back in its reply or later through deliver. A message
  // that cannot go, or that the program refuses, fails every call in it, so
  // no call waits for an answer that will never come.
  const flush = () => {
    const batch = queued;
    queued = null;
    batch.waiting = batch.resolves.length;
    open.push(batch);
    // Each call's arguments go in as the JSON text they already are, not
    // as a string that holds it: nothing is escaped twice.
    const calls = new Array(batch.texts.length);
    let name = null;
    let nameText = '';
    for (let at = 0; at < calls.length; at++) {
      if (batch.names[at] !== name) {
        name = batch.names[at];
        nameText = JSON.stringify(name);
      }
      calls[at] = `[${batch.first + at},${nameText},${batch.texts[at]}]`;
    }
    batch.names = batch.texts = null;
    let sent;
    try {
      sent = handler.postMessage({ batch: `[${calls.join(',')}]` });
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
          deliver(reply.slice(cut2 + 1), reply.slice(cut + 1, cut2), batch);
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
  // `index` "id ok length" for each; `batch`, when given, the batch whose
  // reply brought them.
  const deliver = (text, index, batch) => {
    let answers;
    try {
      answers = JSON.parse(text);
    } catch {
      answers = each_answer(text, index);
    }
    for (const [id, ok, value] of answers) {
      const b = batch && id >= batch.first && id < batch.first + batch.resolves.length ? batch : batch_of(id);
      if (b) settle(b, id - b.first, ok, value);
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
    batch.names.push(String(name));
    batch.texts.push(text);
    return new Promise((resolve, reject) => {
      batch.resolves.push(resolve);
      batch.rejects.push(reject);
    });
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
  });
  Object.defineProperty(window, 'reelwrightBridge', { value: bridge });
})();
