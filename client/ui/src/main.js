// The page's entry: its styles, the screens (each registers itself by name), then boot once
// the document is ready.
import './style.css';
import './intro.css';
import './screens/account.css';
import './screens/connect.css';
import './screens/plans.css';
import './screens/support.css';
import './screens/auth.js';
import './screens/account.js';
import './screens/connect.js';
import './screens/plans.js';
import './screens/support.js';
import './screens/seller.js';
import { boot } from './boot.js';
import { loadRex } from './mascot.js';

loadRex();
boot();
