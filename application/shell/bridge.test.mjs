// @vitest-environment node
// The bridge script against a stand-in for the program's message handler:
// what one turn's calls send, and how each reply and later delivery settles
// them.
import { describe, expect, test } from 'vitest';
import source from './bridge.js?raw';

// A window of its own for each bridge: the handler records every message and
// answers with `reply` (a text, or an Error for a message that cannot go).
function load_bridge(reply) {
  const sent = [];
  const listeners = [];
  const win = {
    webkit: {
      messageHandlers: {
        reelwright: {
          postMessage(message) {
            sent.push(message.batch);
            if (reply instanceof Error) throw reply;
            return typeof reply === 'function' ? reply(message.batch) : Promise.resolve(reply);
          },
        },
      },
    },
    performance,
    addEventListener: (type, fn) => listeners.push(fn),
    postMessage: (data) =>
      setTimeout(() => listeners.forEach((fn) => fn({ source: win, data, stopImmediatePropagation() {} }))),
  };
  new Function('window', source)(win);
  return { bridge: win.reelwrightBridge, sent };
}

// Every call's outcome so far: ['ok', value], ['rejected', value] or 'waiting'.
function track(promises) {
  const outcomes = promises.map(() => 'waiting');
  promises.forEach((p, k) =>
    p.then(
      (v) => (outcomes[k] = ['ok', v]),
      (e) => (outcomes[k] = ['rejected', String(e)]),
    ),
  );
  return outcomes;
}

const settled = () => new Promise((resolve) => setTimeout(resolve, 0));
const unread = () => ['rejected', expect.stringMatching(/^the program's answer could not be read: /)];

describe('bridge', () => {
  test('the calls of one turn leave as one batch of lines, a run a name', async () => {
    const { bridge, sent } = load_bridge('[true,null]');
    bridge.invoke('render_expression', { expression: '{n}', bindings: { n: 'a\nb' } });
    bridge.invoke('render_expression', 'x');
    bridge.invoke('get_theme');
    bridge.invoke('a\ud800', [1, () => 2]);
    bridge.invoke('render_expression', () => 1);
    await settled();
    bridge.invoke('get_theme', {});
    await settled();
    expect(sent).toEqual([
      '1\n' +
        '>"render_expression"\n' +
        '{"expression":"{n}","bindings":{"n":"a\\nb"}}\n' +
        '"x"\n' +
        '>"get_theme"\n' +
        '{}\n' +
        '>"a\ufffd"\n' +
        '[1,null]\n' +
        '>"render_expression"\n' +
        'null\n',
      '6\n>"get_theme"\n{}\n',
    ]);
  });

  // [what the case shows, the program's reply, deliveries after it, each call's outcome]
  const cases = [
    [
      'answers in the reply settle their calls',
      '[true,null]\n1,0,1\n[5,\n"bad",\n{"a":[1,\r2]}]',
      [],
      [
        ['ok', 5],
        ['rejected', 'bad'],
        ['ok', { a: [1, 2] }],
      ],
    ],
    [
      'a call not in the reply waits for a later delivery',
      '[true,null]\n1,2 1\n[1,\n3]',
      [],
      [['ok', 1], 'waiting', ['ok', 3]],
    ],
    [
      'an answer that does not read fails its own call only',
      '[true,null]\n1,1,0\n[1,\ntru,\n"x"]',
      [],
      [['ok', 1], unread(), ['rejected', 'x']],
    ],
    [
      'an answer of two values fails alone, though the whole reads',
      '[true,null]\n1,1,1\n[1,\n2,3,\n"x"]',
      [],
      [['ok', 1], unread(), ['ok', 'x']],
    ],
    [
      'a refused batch fails every call in it',
      '[false,"the batch of calls could not be read"]',
      [],
      [
        ['rejected', 'the batch of calls could not be read'],
        ['rejected', 'the batch of calls could not be read'],
        ['rejected', 'the batch of calls could not be read'],
      ],
    ],
    [
      'a refused batch leaves the calls already answered as they are',
      '[false,"no"]\n2 1\n["fine"]',
      [],
      [
        ['rejected', 'no'],
        ['ok', 'fine'],
        ['rejected', 'no'],
      ],
    ],
    [
      'a message that cannot go fails every call in it',
      new Error('gone'),
      [],
      [
        ['rejected', 'Error: gone'],
        ['rejected', 'Error: gone'],
        ['rejected', 'Error: gone'],
      ],
    ],
    [
      'late answers settle their calls, out of order',
      '[true,null]',
      [['deliver', '["c",\n"a"]', '3 1,-2 0']],
      [['rejected', 'a'], 'waiting', ['ok', 'c']],
    ],
    [
      'a late answer that does not read fails its own call',
      '[true,null]\n2 1\n[2]',
      [['deliver', '[{,\n3]', '1 1,2 1']],
      [unread(), ['ok', 2], ['ok', 3]],
    ],
    [
      'a second answer to a call, or one to no call, changes nothing',
      '[true,null]\n1\n[1]',
      [
        ['deliver', '[9,\n7,\n8]', '1,1,1'],
        ['deliver', '[2,\n6]', '2 1,7 1'],
      ],
      [
        ['ok', 1],
        ['ok', 7],
        ['ok', 8],
      ],
    ],
    [
      'a late answer in pieces is joined ahead of its last part',
      '[true,null]',
      [
        ['piece', '[1,"a,]"]', '2'],
        ['piece', '[{"b":[3]}]', '2'],
        ['deliver', '[[4],\n"x"]', '2 1,1'],
      ],
      ['waiting', ['ok', [1, 'a,]', { b: [3] }, 4]], ['ok', 'x']],
    ],
    [
      'a piece that does not read fails its call, and its last part is dropped',
      '[true,null]',
      [
        ['piece', '[1,tru]', '1'],
        ['deliver', '[[4],\n5]', '1,1'],
      ],
      [unread(), ['ok', 5], 'waiting'],
    ],
  ];
  test.each(cases)('%s', async (_, reply, later, expected) => {
    const { bridge } = load_bridge(reply);
    const outcomes = track([bridge.invoke('a', {}), bridge.invoke('a', {}), bridge.invoke('b', {})]);
    await settled();
    for (const [kind, text, second] of later) {
      if (kind === 'deliver') bridge.deliver(text, second);
      else bridge.piece(text, second);
      await settled();
    }
    await settled();
    expect(outcomes).toEqual(expected);
  });

  test("an object's pieces are the leading elements of its last member, which keeps its place", async () => {
    const whole = '{"status":"found","n":[9],"list":[1,{"a":[2]},3,4]}';
    const { bridge } = load_bridge('[true,null]');
    const outcomes = track([bridge.invoke('a', {}), bridge.invoke('a', {}), bridge.invoke('a', {})]);
    await settled();
    bridge.piece('[1,{"a":[2]}]', '2');
    bridge.piece('[3]', '2');
    bridge.deliver('[{"status":"found","n":[9],"list":[4]}]', '2 1');
    // Pieces whose last part has no list to take them fail their call.
    bridge.piece('[5]', '1');
    bridge.piece('[6]', '3');
    bridge.deliver('[{"list":[7],"z":"last"},\n"x"]', '1,2 1');
    for (let k = 0; k < 6; k++) await settled();
    expect(outcomes[0]).toEqual(unread());
    expect(JSON.stringify(outcomes[1][1])).toBe(whole);
    expect(outcomes[2]).toEqual(unread());
  });
});
