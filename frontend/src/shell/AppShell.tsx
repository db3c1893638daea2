// The page's root: sidebar, heading and the one selected screen.
import { useEffect, useState } from 'react';

import { ScreenHeader } from '../components/ScreenHeader';
import { useCommand } from '../hooks/useCommand';
import { SIDEBAR_ENTRIES, type ScreenId } from './screens';
import { Sidebar } from './Sidebar';
import { DEFAULT_THEME, apply_theme, is_theme_id } from './theme';

export function AppShell() {
  const [selected, setSelected] = useState<ScreenId>('rename');
  const cmd = useCommand();

  useEffect(() => {
    // Asked once per page; the answer is applied whenever it arrives.
    cmd.invoke('get_theme').then(
      (theme) => apply_theme(is_theme_id(theme) ? theme : DEFAULT_THEME),
      () => apply_theme(DEFAULT_THEME),
    );
  }, [cmd]);

  const entry = SIDEBAR_ENTRIES.find((e) => e.id === selected) ?? SIDEBAR_ENTRIES[0];
  const Screen = entry.screen;
  return (
    <div className="app-shell">
      <Sidebar selected={selected} onSelect={setSelected} />
      <div className="main-column">
        <ScreenHeader title={entry.name} />
        <div className="main-content">
          {/* Keyed by id: leaving a screen drops its whole state. */}
          <Screen key={entry.id} />
        </div>
      </div>
    </div>
  );
}
