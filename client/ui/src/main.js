// The page's entry: its styles, then boot once the document is ready.
import './style.css';
import './intro.css';
import './screens/account.css';
import './screens/connect.css';
import './screens/plans.css';
import './screens/support.css';
import { boot } from './boot.js';
import { loadRex } from './mascot.js';

loadRex();
boot();
