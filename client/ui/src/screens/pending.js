// A plain screen for a part of the page that is not built yet. It says so and offers nothing.
import { show, hdr } from '../ui.js';
import { esc } from '../fmt.js';

export function pendingScreen(name, title, back = false) {
  return show(
    name,
    `${hdr(esc(title), back)}
     <div class="card center pending">
       <p class="sub">این صفحه در مرحله‌ی بعد ساخته می‌شود.</p>
     </div>`,
  );
}
