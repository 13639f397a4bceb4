import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cp, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildPage, count, MARKER } from '../build.mjs';

const src = join(dirname(fileURLToPath(import.meta.url)), '../src');

test('the built page is one document with inline style and script and the marker once', async () => {
  const html = await buildPage();
  assert.equal(count(html, MARKER), 1);
  assert.match(html, /SECRET="__GMOSVK__"/);
  assert.match(html, /^<!doctype html>\n<html lang="fa" dir="rtl">/);
  assert.match(html, /<title>verdanox<\/title>/);
  assert.match(html, /<meta name="viewport" content="width=device-width,initial-scale=1">/);
  assert.equal(count(html, '<script>'), 1);
  assert.equal(count(html, '<style>'), 1);
  assert.doesNotMatch(html, /<script [^>]*src=|<link rel="stylesheet"|@import/, 'nothing is loaded apart');
  // Only same-origin resources: no address with a scheme and host in src= or url().
  assert.doesNotMatch(html, /url\((["']?)(https?:)?\/\//);
  assert.doesNotMatch(html, /src="(https?:)?\/\//);
  for (const f of ['vazirmatn_regular', 'vazirmatn_medium', 'vazirmatn_bold']) assert.match(html, new RegExp(`/fonts/${f}\\.ttf`));
});

async function withSources(edit, fn) {
  const dir = await mkdtemp(join(tmpdir(), 'vx-page-'));
  try {
    await cp(src, dir, { recursive: true });
    await edit(dir);
    return await fn(dir);
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

test('a build whose page would not hold the marker exactly once fails', async () => {
  const twice = async (dir) => {
    const p = join(dir, 'boot.js');
    await writeFile(p, (await readFile(p, 'utf8')) + `\nglobalThis.second = '${MARKER}';\n`);
  };
  await withSources(twice, (dir) => assert.rejects(buildPage(dir), /marker 2 times/));
  const inTemplate = async (dir) => {
    const p = join(dir, 'index.html');
    await writeFile(p, (await readFile(p, 'utf8')).replace('<title>', `<!-- ${MARKER} --><title>`));
  };
  await withSources(inTemplate, (dir) => assert.rejects(buildPage(dir), /marker 2 times/));
  const none = async (dir) => {
    const p = join(dir, 'req.js');
    await writeFile(p, (await readFile(p, 'utf8')).replace(MARKER, 'x'));
  };
  await withSources(none, (dir) => assert.rejects(buildPage(dir), /marker 0 times/));
});
