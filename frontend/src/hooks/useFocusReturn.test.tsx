import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { useEffect, useState } from 'react';
import { afterEach, expect, test } from 'vitest';

import { useFocusReturn } from './useFocusReturn';

afterEach(cleanup);

// A button that its press disables (as Match does) or removes (as an undone
// batch's Undo), a successor that may start disabled, and another control.
type Stage = 'idle' | 'busy' | 'gone' | 'gone, successor busy';
let setStage: (stage: Stage) => void = () => undefined;

function Harness() {
  const [stage, set] = useState<Stage>('idle');
  useEffect(() => {
    setStage = set;
  }, []);
  const hold = useFocusReturn();
  return (
    <div>
      {!stage.startsWith('gone') && (
        <button
          type="button"
          disabled={stage === 'busy'}
          onClick={(e) => hold(e.currentTarget, () => document.getElementById('successor'))}
        >
          pressed
        </button>
      )}
      <button type="button" id="successor" disabled={stage === 'gone, successor busy'}>
        successor
      </button>
      <input aria-label="elsewhere" />
    </div>
  );
}

const named = (text: string) => [...document.querySelectorAll('button')].find((b) => b.textContent === text)!;
const press = () => {
  named('pressed').focus();
  fireEvent.click(named('pressed'));
};
const stage = (s: Stage) => act(() => setStage(s));

test('the focus comes back to the pressed control once it is enabled again', () => {
  render(<Harness />);
  press();
  // The web view drops the focus of a control that turns disabled.
  named('pressed').blur();
  stage('busy');
  expect(document.activeElement).toBe(document.body);
  stage('idle');
  expect(document.activeElement).toBe(named('pressed'));
});

test('a removed control hands the focus to its successor, once that is enabled', () => {
  render(<Harness />);
  press();
  stage('gone, successor busy');
  expect(document.activeElement).toBe(document.body);
  stage('gone');
  expect(document.activeElement).toBe(named('successor'));
});

test('a focus the user moved elsewhere meanwhile stays there', () => {
  render(<Harness />);
  press();
  stage('busy');
  (document.querySelector('input') as HTMLElement).focus();
  stage('idle');
  expect(document.activeElement).toBe(document.querySelector('input'));
  // And nothing is held any more: a later loss of focus is left alone.
  (document.activeElement as HTMLElement).blur();
  stage('busy');
  stage('idle');
  expect(document.activeElement).toBe(document.body);
});

test('a press by a control without the focus holds nothing', () => {
  render(<Harness />);
  fireEvent.click(named('pressed'));
  stage('gone');
  expect(document.activeElement).toBe(document.body);
});
