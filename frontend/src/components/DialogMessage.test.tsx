import { act, cleanup, render } from '@testing-library/react';
import { useEffect, useState } from 'react';
import { afterEach, expect, test } from 'vitest';

import { useOperationStatus, type OperationStatus } from '../hooks/useStatusLine';
import { DialogMessage, DialogStatus } from './DialogMessage';
import { Modal } from './Modal';

afterEach(cleanup);

type Op = 'rename' | 'savePreset' | 'applyPreset';
let line: OperationStatus<Op>;
let open: (shown: boolean) => void = () => undefined;

function Screen() {
  const status = useOperationStatus<Op>();
  const [shown, setShown] = useState(false);
  useEffect(() => {
    line = status;
    open = setShown;
  }, [status]);
  return (
    <DialogStatus.Provider value={status.entry}>
      {shown && (
        <Modal onClose={() => setShown(false)}>
          <div className="modal-title">Presets</div>
          <DialogMessage operations={['savePreset', 'applyPreset']} />
          <div className="modal-actions" />
        </Modal>
      )}
    </DialogStatus.Provider>
  );
}

const message = () => document.querySelector('.modal-status');

test("a dialog shows only its own operations' messages since it opened, failures marked, above its buttons", () => {
  render(<Screen />);
  act(() => line.show('applyPreset', 'Applied preset 1.', 2500));
  act(() => open(true));
  // Its own operation's message from before the dialog opened is not its own.
  expect(message()).toBeNull();
  act(() => line.show('rename', 'Renamed 2 files.', 5000));
  expect(message()).toBeNull();
  act(() => line.show('savePreset', "Couldn't save preset 3: disk full", undefined, 'failure'));
  expect(message()!.textContent).toBe("Couldn't save preset 3: disk full");
  expect(message()!.className).toBe('modal-status modal-status-failure');
  expect(message()!.nextElementSibling!.className).toBe('modal-actions');
  act(() => line.show('applyPreset', 'Applied preset 2.', 2500));
  expect(message()!.className).toBe('modal-status');
  act(() => line.clear());
  expect(message()).toBeNull();
});
