// A row of equal option buttons of which one is chosen, announced as a radio
// group under the label the caller gives.
export interface SegmentedOption<T extends string> {
  value: T;
  label: string;
  danger?: boolean;
  disabled?: boolean;
  title?: string;
}

interface SegmentedControlProps<T extends string> {
  label: string;
  options: readonly SegmentedOption<T>[];
  value: T;
  onChange: (value: T) => void;
  disabled?: boolean;
  className?: string;
}

export function SegmentedControl<T extends string>({
  label,
  options,
  value,
  onChange,
  disabled = false,
  className,
}: SegmentedControlProps<T>) {
  return (
    <div
      className={className ? `action-segmented ${className}` : 'action-segmented'}
      role="radiogroup"
      aria-label={label}
    >
      {options.map((option) => {
        const selected = option.value === value;
        const classes = [
          'action-segmented-option',
          option.danger && 'action-segmented-option-danger',
          selected && 'selected',
        ]
          .filter(Boolean)
          .join(' ');
        return (
          <button
            key={option.value}
            type="button"
            role="radio"
            aria-checked={selected}
            className={classes}
            title={option.title}
            disabled={disabled || option.disabled}
            onClick={() => onChange(option.value)}
          >
            {option.label}
          </button>
        );
      })}
    </div>
  );
}
