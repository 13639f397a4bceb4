'use strict';
// Sample data that makes the client worth looking at in a demo. Every function returns a
// fresh copy, so a reset starts from the same picture.

const ZWNJ = '\u200c';

function appConfig() {
  return {
    phone_login: true,
    support_phone: '02191001234',
    min_version: '',
    announcements: [
      {
        id: 3,
        title: 'سرورهای جدید PRO',
        body: `دو سرور تازه برای بازی${ZWNJ}های آنلاین اضافه شد.`,
        url: '',
      },
    ],
    update: {
      force: false,
      available: false,
      latest: '1.4.3',
      url: 'https://example.invalid/verdanox/download',
      notes: `بهبود پایداری و رفع اشکال${ZWNJ}ها`,
    },
  };
}

function plans() {
  return [
    { sku: 'pro_30', title: 'یک ماهه', price_toman: 149000, price: '', days: 30 },
    { sku: 'pro_90', title: 'سه ماهه', price_toman: 399000, price: '', days: 90, badge: 'محبوب' },
    { sku: 'pro_365', title: 'یک ساله', price_toman: 1290000, price: '', days: 365, badge: `به${ZWNJ}صرفه` },
  ];
}

function hero() {
  return {
    title: 'Verdanox PRO',
    subtitle: `پینگ پایین${ZWNJ}تر در همه${ZWNJ}ی بازی${ZWNJ}ها`,
    features: [
      'دسترسی به سرورهای DNS اختصاصی PRO',
      `پینگ پایین${ZWNJ}تر و پایداری بیشتر برای بازی`,
      `سرورهای خلوت${ZWNJ}تر با سرعت بالاتر`,
      'پشتیبانی ویژه',
    ],
  };
}

// Loopback resolvers, so that a demo or a test that pings them never leaves the machine. They
// sit in 127.77.1.0/24, away from 127.0.0.53 (a Linux host's own stub resolver), so a test
// can bind a responder on any of them.
function proServers() {
  return [
    { id: 1, name: 'PRO تهران ۱', primary_dns: '127.77.1.1', secondary_dns: '127.77.1.2' },
    { id: 2, name: 'PRO تهران ۲', primary_dns: '127.77.1.3', secondary_dns: '' },
    { id: 3, name: 'PRO فرانکفورت', primary_dns: '127.77.1.4', secondary_dns: '127.77.1.5' },
  ];
}

// Partner codes that exist; discount is the buyer's percent off.
function sellers() {
  return [{ code: 'GAMER10', discount: 10, ownerEmail: 'partner@example.com' }];
}

const sellerTerms = [
  'کد همکاری فقط در کانال خودتان منتشر شود.',
  `پورسانت هر فروش پس از دوره${ZWNJ}ی نگهداری قابل برداشت است.`,
  `تسویه ماهانه به حساب شبای ثبت${ZWNJ}شده انجام می${ZWNJ}شود.`,
].join('\n');

const sellerSettings = { discount: 10, rate: 20, tier_n: 50, tier_rate: 25, hold_days: 14, min_payout: 500000 };

const card = { number: '6037991234567890', holder: 'Verdanox' };

module.exports = { appConfig, plans, hero, proServers, sellers, sellerTerms, sellerSettings, card };
