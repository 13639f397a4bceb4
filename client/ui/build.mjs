// Bundles the page's sources into the one document the client embeds: src/index.html with the
// stylesheet and the script written inline. Usage: node build.mjs <output.html>
import { readFile, writeFile, mkdir } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';

export const MARKER = '__GMOSVK__';
const here = dirname(fileURLToPath(import.meta.url));

// How often text occurs in html.
export function count(html, text) {
  let n = 0;
  for (let at = html.indexOf(text); at >= 0; at = html.indexOf(text, at + text.length)) n++;
  return n;
}

// The finished document for the sources in srcDir (main.js, index.html and what they use).
// Throws when the result would not work as served: the server writes the page secret over the
// first marker only, so the marker must occur exactly once.
export async function buildPage(srcDir = join(here, 'src')) {
  const out = await esbuild.build({
    entryPoints: [join(srcDir, 'main.js')],
    bundle: true,
    write: false,
    outdir: 'out',
    format: 'iife',
    target: ['chrome100'],
    charset: 'utf8',
    legalComments: 'none',
    minifyWhitespace: true,
    minifySyntax: true,
    // The page's own files are served by the client, not bundled.
    external: ['/fonts/*', '/icon.png', '/rex.png'],
    logLevel: 'silent',
    // Packages (lit-html) come from the repository's node_modules, wherever srcDir is.
    nodePaths: [join(here, '../../node_modules')],
  });
  const pick = (ext) => out.outputFiles.find((f) => f.path.endsWith(ext))?.text ?? '';
  const script = pick('.js');
  const style = pick('.css');
  if (/<\/script/i.test(script) || /<\/style/i.test(style))
    throw new Error('a closing tag inside the inline script or style');
  const template = await readFile(join(srcDir, 'index.html'), 'utf8');
  for (const slot of ['/*STYLE*/', '/*SCRIPT*/'])
    if (count(template, slot) !== 1) throw new Error(`index.html needs ${slot} exactly once`);
  // A function as replacement, so that "$" in the bundle stays as it is.
  const html = template.replace('/*STYLE*/', () => style).replace('/*SCRIPT*/', () => script);
  const n = count(html, MARKER);
  if (n !== 1) throw new Error(`the page holds the secret marker ${n} times; it must hold it once`);
  return html;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const target = process.argv[2];
  if (!target) {
    console.error('usage: node build.mjs <output.html>');
    process.exit(2);
  }
  try {
    const html = await buildPage();
    await mkdir(dirname(target), { recursive: true });
    await writeFile(target, html);
  } catch (e) {
    console.error(`page build failed: ${e.message}`);
    process.exit(1);
  }
}
