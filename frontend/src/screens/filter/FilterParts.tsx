// The Filter screen's two repeated pieces: a row of chips for one criterion,
// and the column of matching files, which renders only the rows in view once
// it is long.
import { memo } from 'react';

import { ResultRows } from '../../components/ResultRows';
import { file_name } from '../../model/files';
import { describe_record, type Chip, type FileScanRecord } from '../../model/filter';
import type { FileEntry } from '../../model/records';

interface ChipRowProps {
  label: string;
  group: string;
  chips: Chip[];
  on: ReadonlySet<string>;
  onToggle: (value: string) => void;
}

export function ChipRow({ label, group, chips, on, onToggle }: ChipRowProps) {
  return (
    <div className="filter-criteria-row">
      <span className="filter-criteria-label">{label}</span>
      <div className="filter-chip-row" role="group" aria-label={group}>
        {chips.map((chip) => (
          <button
            key={chip.value}
            type="button"
            className={on.has(chip.value) ? 'filter-chip selected' : 'filter-chip'}
            aria-pressed={on.has(chip.value)}
            onClick={() => onToggle(chip.value)}
          >
            {chip.label}
          </button>
        ))}
      </div>
    </div>
  );
}

const FileRow = memo(function FileRow({ file, record }: { file: FileEntry; record: FileScanRecord }) {
  return (
    <div className="filter-row">
      <span className="filter-row-name" title={file.path}>
        {file_name(file)}
      </span>
      <span className="filter-row-subtitle">{describe_record(record)}</span>
    </div>
  );
});

export const MatchingRows = memo(function MatchingRows({
  files,
  records,
}: {
  files: readonly FileEntry[];
  records: ReadonlyMap<string, FileScanRecord>;
}) {
  return (
    <ResultRows
      screen="filter"
      count={files.length}
      row={(i) => <FileRow key={files[i].path} file={files[i]} record={records.get(files[i].path)!} />}
    />
  );
});
