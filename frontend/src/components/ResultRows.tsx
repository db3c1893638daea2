// The rows of a screen's results box in the screen panel pattern: the box
// (`<screen>-results`) scrolls, and its rows are 38 px high with 6 px between
// them. Lists up to RENDER_ALL long render every row; longer ones the rows
// in view, through the windowed row column.
import type { ReactNode } from 'react';

import { WindowedRows } from './WindowedRows';

const PITCH = 44;
const RENDER_ALL = 300;

interface ResultRowsProps {
  // The screens whose rows the style sheet keeps at that height.
  screen: 'episodes' | 'filter' | 'sfv';
  count: number;
  row: (index: number) => ReactNode;
}

export function ResultRows({ screen, count, row }: ResultRowsProps) {
  return (
    <WindowedRows
      className={`${screen}-rows`}
      count={count}
      pitch={PITCH}
      gap={6}
      renderAll={RENDER_ALL}
      minView={800}
      scroller={`.${screen}-results`}
      row={row}
    />
  );
}
