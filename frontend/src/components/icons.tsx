// Line icons on a 24 x 24 view box, stroked in the current text colour.
import type { ReactNode } from 'react';

interface IconProps {
  size?: number;
}

function Icon({ size = 18, children }: IconProps & { children: ReactNode }) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.8}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      {children}
    </svg>
  );
}

const Dot = ({ cx, cy, r = 1.3 }: { cx: number; cy: number; r?: number }) => (
  <circle cx={cx} cy={cy} r={r} fill="currentColor" stroke="none" />
);

export const RenameIcon = ({ size = 18 }: IconProps) => (
  <Icon size={size}>
    <path d="M4 5h12l4 3.5-4 3.5H4z" />
    <path d="M20 13H8l-4 3.5L8 20h12z" />
  </Icon>
);

export const EpisodesIcon = ({ size = 18 }: IconProps) => (
  <Icon size={size}>
    <rect x="3.5" y="5" width="17" height="15" rx="2.5" />
    <path d="M3.5 10h17" />
    <path d="M8 3v4M16 3v4" />
  </Icon>
);

export const SubtitlesIcon = ({ size = 18 }: IconProps) => (
  <Icon size={size}>
    <rect x="3" y="5" width="18" height="14" rx="3" />
    <path d="M7 15h10M7 11.5h3M13 11.5h4" />
  </Icon>
);

export const SfvIcon = ({ size = 18 }: IconProps) => (
  <Icon size={size}>
    <path d="M12 3l7.5 3v5.5c0 4.5-3.2 8-7.5 9.5-4.3-1.5-7.5-5-7.5-9.5V6z" />
    <path d="M8.5 12l2.5 2.5 4.5-5" />
  </Icon>
);

export const FilterIcon = ({ size = 18 }: IconProps) => (
  <Icon size={size}>
    <path d="M4 5h16l-6 7.5V19l-4 1.5v-8z" />
  </Icon>
);

export const ListIcon = ({ size = 18 }: IconProps) => (
  <Icon size={size}>
    <Dot cx={5} cy={6.5} />
    <Dot cx={5} cy={12} />
    <Dot cx={5} cy={17.5} />
    <path d="M9 6.5h11M9 12h11M9 17.5h11" />
  </Icon>
);

export const PaletteIcon = ({ size = 16 }: IconProps) => (
  <Icon size={size}>
    <path d="M12 3a9 9 0 1 0 0 18c1.4 0 2-1 2-2 0-1.3-1-1.7-1-3 0-1.1.9-2 2-2h2.5A3.5 3.5 0 0 0 21 10.5C21 6.4 17 3 12 3z" />
    <Dot cx={7.5} cy={11} />
    <Dot cx={9.5} cy={7} />
    <Dot cx={14} cy={6.5} />
    <Dot cx={17} cy={10} />
  </Icon>
);

export const NamingSchemeIcon = ({ size = 16 }: IconProps) => (
  <Icon size={size}>
    <circle cx="12" cy="12" r="3" />
    <path d="M12 3v2.5M12 18.5V21M3 12h2.5M18.5 12H21M5.6 5.6l1.8 1.8M16.6 16.6l1.8 1.8M5.6 18.4l1.8-1.8M16.6 7.4l1.8-1.8" />
  </Icon>
);

export const LoadIcon = ({ size = 15 }: IconProps) => (
  <Icon size={size}>
    <path d="M12 3v11M7.5 9.5L12 14l4.5-4.5" />
    <path d="M4 14v4.5A1.5 1.5 0 0 0 5.5 20h13a1.5 1.5 0 0 0 1.5-1.5V14" />
  </Icon>
);

export const ChevronUpIcon = ({ size = 13 }: IconProps) => (
  <Icon size={size}>
    <path d="M6 15l6-6 6 6" />
  </Icon>
);

export const ChevronDownIcon = ({ size = 13 }: IconProps) => (
  <Icon size={size}>
    <path d="M6 9l6 6 6-6" />
  </Icon>
);

export const CrossIcon = ({ size = 15 }: IconProps) => (
  <Icon size={size}>
    <path d="M6 6l12 12M18 6L6 18" />
  </Icon>
);

export const TrashIcon = ({ size = 15 }: IconProps) => (
  <Icon size={size}>
    <path d="M4 7h16M10 4h4M6.5 7l1 12.5A1.5 1.5 0 0 0 9 21h6a1.5 1.5 0 0 0 1.5-1.5l1-12.5" />
    <path d="M10 11v6M14 11v6" />
  </Icon>
);

export const HistoryIcon = ({ size = 15 }: IconProps) => (
  <Icon size={size}>
    <path d="M4 12a8 8 0 1 0 2.4-5.7" />
    <path d="M4 4v4h4" />
    <path d="M12 8v4l3 2" />
  </Icon>
);

export const PresetsIcon = ({ size = 15 }: IconProps) => (
  <Icon size={size}>
    <path d="M4 6h16M4 11h11M4 16h6" />
    <circle cx="17" cy="17" r="2.5" />
  </Icon>
);

export const SearchIcon = ({ size = 15 }: IconProps) => (
  <Icon size={size}>
    <circle cx="10.5" cy="10.5" r="6" />
    <path d="M15 15l5 5" />
  </Icon>
);

export const HashIcon = ({ size = 15 }: IconProps) => (
  <Icon size={size}>
    <path d="M9 4L7 20M17 4l-2 16M4.5 9h16M3.5 15h16" />
  </Icon>
);

export const KeyIcon = ({ size = 15 }: IconProps) => (
  <Icon size={size}>
    <circle cx="8" cy="15" r="4" />
    <path d="M11 12l8-8M16 7l2.5 2.5M14 9l2 2" />
  </Icon>
);
