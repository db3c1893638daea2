import { useState } from 'react';

import { PaletteIcon } from '../components/icons';
import { APP_VERSION } from '../version';
import { SIDEBAR_ENTRIES, type ScreenId } from './screens';
import { ThemeDialog } from './ThemeDialog';

interface SidebarProps {
  selected: ScreenId;
  onSelect: (id: ScreenId) => void;
}

export function Sidebar({ selected, onSelect }: SidebarProps) {
  const [themeOpen, setThemeOpen] = useState(false);
  return (
    <nav className="sidebar">
      <ul className="sidebar-list">
        {SIDEBAR_ENTRIES.map(({ id, name, icon: EntryIcon }) => (
          <li key={id}>
            <button
              type="button"
              className={`sidebar-item${id === selected ? ' selected' : ''}`}
              data-screen={id}
              onClick={() => onSelect(id)}
            >
              {id === selected && <span className="sidebar-item-accent" />}
              <EntryIcon />
              <span>{name}</span>
            </button>
          </li>
        ))}
      </ul>
      <div className="sidebar-footer">
        <button
          type="button"
          className="sidebar-settings-button"
          title="Settings (theme)"
          onClick={() => setThemeOpen(true)}
        >
          <PaletteIcon />
        </button>
        <div className="sidebar-wordmark">Reelwright</div>
        <div className="sidebar-version">v{APP_VERSION}</div>
      </div>
      <ThemeDialog open={themeOpen} onClose={() => setThemeOpen(false)} />
    </nav>
  );
}
