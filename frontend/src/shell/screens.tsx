// The six screens, in sidebar order. The name is both the sidebar label and
// the heading over the screen.
import type { ComponentType } from 'react';

import { EpisodesIcon, FilterIcon, ListIcon, RenameIcon, SfvIcon, SubtitlesIcon } from '../components/icons';
import { EpisodesScreen } from '../screens/episodes/EpisodesScreen';
import { FilterScreen } from '../screens/filter/FilterScreen';
import { ListScreen } from '../screens/list/ListScreen';
import { RenameScreen } from '../screens/rename/RenameScreen';
import { SfvScreen } from '../screens/sfv/SfvScreen';
import { SubtitlesScreen } from '../screens/subtitles/SubtitlesScreen';

export type ScreenId = 'rename' | 'episodes' | 'subtitles' | 'sfv' | 'filter' | 'list';

export interface SidebarEntry {
  id: ScreenId;
  name: string;
  icon: ComponentType<{ size?: number }>;
  screen: ComponentType;
}

export const SIDEBAR_ENTRIES: readonly SidebarEntry[] = [
  { id: 'rename', name: 'Rename', icon: RenameIcon, screen: RenameScreen },
  { id: 'episodes', name: 'Episodes', icon: EpisodesIcon, screen: EpisodesScreen },
  { id: 'subtitles', name: 'Subtitles', icon: SubtitlesIcon, screen: SubtitlesScreen },
  { id: 'sfv', name: 'SFV', icon: SfvIcon, screen: SfvScreen },
  { id: 'filter', name: 'Filter', icon: FilterIcon, screen: FilterScreen },
  { id: 'list', name: 'List', icon: ListIcon, screen: ListScreen },
];
