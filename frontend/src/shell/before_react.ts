// Imported first by the page's entry, so it runs before React's modules load.
import { install_immediate } from '../model/next_turn';

install_immediate();
