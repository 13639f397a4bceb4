import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fa, faN, toman } from '../src/fmt.js';

test('fa writes every ASCII digit as a Persian digit and leaves the rest', () => {
  const cases = [
    ['0123456789', '۰۱۲۳۴۵۶۷۸۹'],
    [1234, '۱۲۳۴'],
    ['v1.4.3', 'v۱.۴.۳'],
    ['PING 23ms', 'PING ۲۳ms'],
    ['۱۲', '۱۲'],
    ['', ''],
    [null, ''],
    // Text, not markup: an apostrophe stays an apostrophe.
    ["0912'345", "۰۹۱۲'۳۴۵"],
    ['&#39;', '&#۳۹;'],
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

test('money is whole toman, rounded and grouped, in Persian digits', () => {
  const cases = [
    [119200.00000000001, '۱۱۹,۲۰۰'],
    [149999.5, '۱۵۰,۰۰۰'],
    [99.4, '۹۹'],
    ['1290000', '۱,۲۹۰,۰۰۰'],
    [-0.4, '۰'],
    [0, '۰'],
    [null, '۰'],
    [undefined, '۰'],
    ['abc', '۰'],
  ];
  for (const [input, want] of cases) assert.equal(toman(input), want, String(input));
});
