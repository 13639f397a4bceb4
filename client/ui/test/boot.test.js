import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pickAnnouncement, shouldOffer, downloadUrl, DOWNLOAD_URL } from '../src/boot.js';

const ids = (...n) => n.map((id) => ({ id, title: `t${id}`, body: '' }));

test('the announcement shown is the highest id above the one last shown', () => {
  const cases = [
    { list: ids(3, 5, 7), seen: 4, want: 7 },
    { list: ids(7, 3, 5), seen: 0, want: 7 },
    { list: ids(3, 5, 7), seen: 7, want: null },
    { list: ids(3, 5, 7), seen: 9, want: null },
    { list: ids(5), seen: 4, want: 5 },
    { list: [], seen: 0, want: null },
    { list: undefined, seen: 0, want: null },
    { list: [null, 'x', { title: 'no id' }, { id: 'abc' }, ...ids(2)], seen: 0, want: 2 },
  ];
  for (const { list, seen, want } of cases) {
    const got = pickAnnouncement(list, seen);
    assert.equal(got ? got.id : null, want, JSON.stringify({ list, seen }));
  }
});

test('an update is offered while its latest version differs from the one last offered', () => {
  const cases = [
    [{ available: true, latest: '1.5.0' }, '', true],
    [{ available: true, latest: '1.5.0' }, '1.4.9', true],
    [{ available: true, latest: '1.5.0' }, '1.5.0', false],
    [{ available: false, latest: '1.5.0' }, '', false],
    [{ available: true, latest: '' }, '', false],
    [{ available: true }, '', false],
    [{}, '', false],
    [undefined, '', false],
  ];
  for (const [u, offered, want] of cases) assert.equal(shouldOffer(u, offered), want, JSON.stringify([u, offered]));
});

test('only https addresses are opened; anything else goes to the built-in download page', () => {
  assert.match(DOWNLOAD_URL, /^https:\/\//);
  const cases = [
    ['https://example.com/dl', 'https://example.com/dl'],
    ['http://example.com/dl', DOWNLOAD_URL],
    ['HTTPS://example.com/dl', DOWNLOAD_URL],
    ['javascript:alert(1)', DOWNLOAD_URL],
    ['', DOWNLOAD_URL],
    [undefined, DOWNLOAD_URL],
    [42, DOWNLOAD_URL],
  ];
  for (const [url, want] of cases) assert.equal(downloadUrl(url), want, String(url));
});
