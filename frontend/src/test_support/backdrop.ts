// A user's click on the open dialog's backdrop: a press and a release on the
// backdrop itself, then the click.
import { fireEvent } from '@testing-library/react';

export function click_backdrop(): void {
  const overlay = document.querySelector('.modal-overlay');
  if (!overlay) throw new Error('no dialog is open');
  fireEvent.mouseDown(overlay);
  fireEvent.mouseUp(overlay);
  fireEvent.click(overlay);
}
