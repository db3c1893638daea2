import { describe, expect, test } from 'vitest';

import { preset_key_slot, read_presets, type PresetKeyPress } from './presets';

describe('preset number keys', () => {
  const body = { tagName: 'BODY' };
  const press = (key: string, over: Partial<PresetKeyPress> = {}): PresetKeyPress => ({
    key,
    ctrlKey: false,
    altKey: false,
    metaKey: false,
    target: body,
    ...over,
  });

  test.each([
    ['1 on the page', press('1'), false, '1'],
    ['9 on a button', press('9', { target: { tagName: 'BUTTON' } }), false, '9'],
    ['5 on a radio input', press('5', { target: { tagName: 'INPUT', type: 'radio' } }), false, '5'],
    ['0', press('0'), false, null],
    ['a letter', press('a'), false, null],
    ['a key name starting with a digit', press('1a'), false, null],
    ['Ctrl held', press('2', { ctrlKey: true }), false, null],
    ['Alt held', press('2', { altKey: true }), false, null],
    ['Meta held', press('2', { metaKey: true }), false, null],
    ['a dialog open', press('2'), true, null],
    ['typed into the scheme field', press('3', { target: { tagName: 'INPUT', type: 'text' } }), false, null],
    ['typed into a password field', press('3', { target: { tagName: 'INPUT', type: 'password' } }), false, null],
    ['typed into an input without type', press('3', { target: { tagName: 'INPUT' } }), false, null],
    ['typed into a text area', press('3', { target: { tagName: 'TEXTAREA' } }), false, null],
    [
      'typed into an editable element',
      press('3', { target: { tagName: 'DIV', isContentEditable: true } }),
      false,
      null,
    ],
    ['no target', press('4', { target: null }), false, '4'],
  ])('%s', (_, keyPress, dialogOpen, slot) => {
    expect(preset_key_slot(keyPress, dialogOpen)).toBe(slot);
  });
});

test.each([
  [
    { '1': '{n}', '9': '{t}' },
    { '1': '{n}', '9': '{t}' },
  ],
  [{ '1': '{n}', '0': 'x', '10': 'y', '2': 5 }, { '1': '{n}' }],
  [null, {}],
  [['{n}'], {}],
  ['{n}', {}],
])('a presets answer %j reads as %j', (answer, presets) => {
  expect(read_presets(answer)).toEqual(presets);
});
