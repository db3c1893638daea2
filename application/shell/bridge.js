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
  // the answers come back through deliver, many in one JSON text of
  // [id, ok, value] triples.
  const flush = () => {
    const batch = queued;
    queued = null;
    handler.postMessage({ batch: JSON.stringify(batch) }).then(
      (answer) => {
        const [ok, value] = JSON.parse(answer);
        if (!ok) fail(batch, value);
      },
      (e) => fail(batch, String(e)),
    );
  };
  const send = (name, args) =>
    new Promise((resolve, reject) => {
      const text = JSON.stringify(args === undefined ? {} : args);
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
        try { fn({ event, payload }); } catch (e) { console.error(e); }
      }
    },
    deliver(text) {
      for (const [id, ok, value] of JSON.parse(text)) {
        const w = waiting.get(id);
        if (!w) continue;
        waiting.delete(id);
        if (ok) w[0](value);
        else w[1](value);
      }
    },
  });
  Object.defineProperty(window, 'reelwrightBridge', { value: bridge });
})();
