import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, test, vi } from 'vitest';

import { SegmentedControl } from './SegmentedControl';

afterEach(cleanup);

const OPTIONS = [
  { value: 'move', label: 'Move' },
  { value: 'delete', label: 'Delete', danger: true },
  { value: 'copy', label: 'Copy', disabled: true },
] as const;

test('a labelled radio group that marks the chosen option and reports clicks', () => {
  const onChange = vi.fn();
  render(<SegmentedControl label="Action" options={OPTIONS} value="delete" onChange={onChange} />);
  const group = screen.getByRole('radiogroup', { name: 'Action' });
  expect(group.className).toBe('action-segmented');
  const buttons = [...group.querySelectorAll('button')];
  expect(buttons.map((b) => b.className)).toEqual([
    'action-segmented-option',
    'action-segmented-option action-segmented-option-danger selected',
    'action-segmented-option',
  ]);
  expect(buttons.map((b) => b.getAttribute('aria-checked'))).toEqual(['false', 'true', 'false']);
  fireEvent.click(buttons[0]);
  fireEvent.click(buttons[2]); // disabled: no choice
  expect(onChange.mock.calls).toEqual([['move']]);
});

test('the whole control can be disabled', () => {
  render(<SegmentedControl label="Action" options={OPTIONS} value="move" onChange={() => {}} disabled />);
  expect(screen.getAllByRole('radio').every((b) => (b as HTMLButtonElement).disabled)).toBe(true);
});
