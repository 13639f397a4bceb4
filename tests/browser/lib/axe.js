'use strict';
// axe-core over what the page shows now: the screen and any modal or announcement view.

const fs = require('node:fs');

const SOURCE = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

// Contrast findings on the theme's own colours, which the design names and keeps: the faint
// text of footers and the pills. They are listed for the note, not failed.
const THEME = ['.foot', '.pill'];

// Runs axe over the document (added as an inline script, which the page's content policy
// allows) and returns {failures, theme}: the serious and critical violations as
// "rule: target (why)" texts, and the theme contrasts apart.
async function axeCheck(page) {
  if (!(await page.evaluate(() => !!window.axe))) await page.addScriptTag({ content: SOURCE });
  const violations = await page.evaluate(async () => {
    const r = await window.axe.run(document, { resultTypes: ['violations'] });
    return r.violations.map((v) => ({
      id: v.id,
      impact: v.impact,
      nodes: v.nodes.map((n) => ({ target: n.target.join(' '), impact: n.impact, summary: n.failureSummary })),
    }));
  });
  const failures = [];
  const theme = [];
  for (const v of violations) {
    for (const n of v.nodes) {
      const impact = n.impact || v.impact;
      if (impact !== 'serious' && impact !== 'critical') continue;
      const line = `${v.id}: ${n.target}`;
      if (v.id === 'color-contrast' && (await isTheme(page, n.target))) theme.push(line);
      else failures.push(`${line} (${(n.summary || '').split('\n').slice(1).join(' ').trim()})`);
    }
  }
  return { failures, theme };
}

function isTheme(page, target) {
  return page
    .evaluate(({ sel, theme }) => !!document.querySelector(sel)?.closest(theme.join(',')), { sel: target, theme: THEME })
    .catch(() => false);
}

module.exports = { axeCheck };
