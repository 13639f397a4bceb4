import { test } from 'node:test';
import assert from 'node:assert/strict';
import { esc, fa, faN } from '../src/fmt.js';

test('esc makes service text inert in markup and attributes', () => {
  const cases = [
    ['<img src=x onerror="alert(1)">', '&lt;img src=x onerror=&quot;alert(1)&quot;&gt;'],
    ["it's & <b>", 'it&#39;s &amp; &lt;b&gt;'],
    ['&amp;', '&amp;amp;'],
    ['سلام\nدنیا', 'سلام\nدنیا'],
    [null, ''],
    [undefined, ''],
    [0, '0'],
    [false, 'false'],
  ];
  for (const [input, want] of cases) assert.equal(esc(input), want, String(input));
});

test('fa writes every ASCII digit as a Persian digit and leaves the rest', () => {
  const cases = [
    ['0123456789', '۰۱۲۳۴۵۶۷۸۹'],
    [1234, '۱۲۳۴'],
    ['v1.4.3', 'v۱.۴.۳'],
    ['PING 23ms', 'PING ۲۳ms'],
    ['۱۲', '۱۲'],
    ['', ''],
    [null, ''],
  ];
  for (const [input, want] of cases) assert.equal(fa(input), want, String(input));
});

test('faN groups by thousands with commas, then writes Persian digits', () => {
  const cases = [
    [150000, '۱۵۰,۰۰۰'],
    [1290000, '۱,۲۹۰,۰۰۰'],
    ['149000', '۱۴۹,۰۰۰'],
    [999, '۹۹۹'],
    [0, '۰'],
    [-2500, '-۲,۵۰۰'],
    [1234.5, '۱,۲۳۴.۵'],
    [undefined, ''],
    ['abc', ''],
  ];
  for (const [input, want] of cases) assert.equal(faN(input), want, String(input));
});
