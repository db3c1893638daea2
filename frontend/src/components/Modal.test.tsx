import { cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, expect, test, vi } from 'vitest';

import { Modal } from './Modal';

afterEach(cleanup);

const dialog = (onClose = () => undefined) => (
  <Modal onClose={onClose}>
    <button type="button">first</button>
    <button type="button" disabled>
      off
    </button>
    <button type="button">last</button>
  </Modal>
);
const card = () => document.querySelector('.modal-card') as HTMLElement;
const overlay = () => document.querySelector('.modal-overlay') as HTMLElement;
const named = (text: string) => [...document.querySelectorAll('button')].find((b) => b.textContent === text)!;

// The click goes to the nearest element holding both the press and the release.
test.each([
  ['a press and a release on the backdrop', 'backdrop', 'backdrop', true],
  ['a press inside released on the backdrop', 'box', 'backdrop', false],
  ['a press on the backdrop released inside', 'backdrop', 'box', false],
  ['a click inside', 'box', 'box', false],
] as const)('%s: closes %s', (_, down, up, closes) => {
  const onClose = vi.fn();
  render(dialog(onClose));
  const at = { backdrop: overlay(), box: card() };
  fireEvent.mouseDown(at[down]);
  fireEvent.mouseUp(at[up]);
  fireEvent.click(down === 'box' && up === 'box' ? card() : overlay());
  expect(onClose).toHaveBeenCalledTimes(closes ? 1 : 0);
});

test('the focus moves in, Tab and Shift+Tab go round the enabled controls, and it goes back on closing', () => {
  const { rerender } = render(
    <div>
      <button type="button">opener</button>
    </div>,
  );
  named('opener').focus();
  rerender(
    <div>
      <button type="button">opener</button>
      {dialog()}
    </div>,
  );
  expect(document.activeElement).toBe(card());
  const tab = (shiftKey = false) => fireEvent.keyDown(document.activeElement!, { key: 'Tab', shiftKey });
  tab();
  expect(document.activeElement).toBe(named('first'));
  named('last').focus();
  tab();
  expect(document.activeElement).toBe(named('first'));
  tab(true);
  expect(document.activeElement).toBe(named('last'));
  // Focus that fell out of the box comes back at the near end.
  named('opener').focus();
  expect(document.activeElement).toBe(card());
  rerender(
    <div>
      <button type="button">opener</button>
    </div>,
  );
  expect(document.activeElement).toBe(named('opener'));
});

test('Escape closes the topmost dialog only, and not one that keeps Escape out', () => {
  const under = vi.fn();
  const over = vi.fn();
  const { rerender } = render(
    <div>
      <Modal onClose={under}>
        <input aria-label="field" />
      </Modal>
      <Modal onClose={over}>
        <button type="button">top</button>
      </Modal>
    </div>,
  );
  fireEvent.keyDown(named('top'), { key: 'Escape' });
  expect([under.mock.calls.length, over.mock.calls.length]).toEqual([0, 1]);
  rerender(
    <div>
      <Modal onClose={under}>
        <input aria-label="field" />
      </Modal>
    </div>,
  );
  // Also from a text field inside it.
  fireEvent.keyDown(document.querySelector('input')!, { key: 'Escape' });
  expect(under).toHaveBeenCalledTimes(1);
  cleanup();

  const kept = vi.fn();
  render(
    <Modal onClose={kept} closeOnEscape={false}>
      <button type="button">only</button>
    </Modal>,
  );
  fireEvent.keyDown(named('only'), { key: 'Escape' });
  fireEvent.keyDown(named('only'), { key: 'Enter' });
  expect(kept).not.toHaveBeenCalled();
});
