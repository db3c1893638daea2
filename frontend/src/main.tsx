import './shell/before_react';
import { createRoot } from 'react-dom/client';

import { AppShell } from './shell/AppShell';
import './styles.css';

createRoot(document.getElementById('root')!).render(<AppShell />);
