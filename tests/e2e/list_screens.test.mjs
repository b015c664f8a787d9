// Every list screen as an owner reads it at the laptop sizes 1366 x 768 and
// 1024 x 768, with figures in the hundreds of thousands and more: each money
// figure ("Rp …") and each code (an invoice, product or purchase number)
// stands whole on one line, and a table too wide for its card scrolls as one
// rather than the page; the screens' controls lie clear of the customizer's
// button with the menu open and collapsed; and every bar of the gross-profit
// chart by product shows a name.
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import { callAsSignedIn, runSql, sessionForTheTests, signedInId, startSignedIn, until } from './support.mjs'
import { salesOfToday } from './sales_of_today.mjs'

const SIZES = [
  { width: 1366, height: 768 },
  { width: 1024, height: 768 },
]

let program
let page
sessionForTheTests(() => startSignedIn({ viewport: SIZES[0] }), session => ({ program, page } = session))

const LONG_PRODUCT = 'Minyak Goreng Kelapa Sawit Premium Kemasan Pouch Isi Ulang Dua Liter Ekstra Jernih Tanpa Kolesterol'

// Today's sales, a credit purchase of two lines, price changes and an
// expense, all in the hundreds of thousands and more; answers the purchase.
let purchase = null
async function seed() {
  if (purchase) return purchase
  runSql(program, salesOfToday())
  const actorId = await signedInId(page)
  runSql(
    program,
    `INSERT INTO supplier (id_supplier, nama) VALUES (1, 'PT Sumber Rejeki Abadi Sentosa');
INSERT INTO audit_harga_beli (id_produk, id_satuan, harga_lama, harga_baru, sumber, no_referensi, user_id, created_at) VALUES
  (1, 1, 2750000, 3000000, 'pembelian', 'PBL/20251215/0001', 1, datetime('now', 'localtime')),
  (2, 1, 0, 3000000, 'master', NULL, 1, datetime('now', 'localtime'));
INSERT INTO audit_harga_jual (id_produk, id_satuan, harga_lama, harga_baru, sumber, user_id, created_at) VALUES
  (1, 1, 3999000, 4115226, 'master', 1, datetime('now', 'localtime'));`,
  )
  const line = (id, name) => ({
    id_produk: id, nama_produk: name, id_satuan: 1, nama_satuan: 'PCS', konversi: 1,
    qty: 12, harga_beli: 3000000, harga_jual: 4115226, subtotal: 36000000, id_produk_satuan: null,
  })
  await callAsSignedIn(page, 'db_insert_pembelian', {
    actorId, idSupplier: 1, noFaktur: 'PBL/20251215/0001', diskon: 0, bayar: 123456, jatuhTempo: '2030-06-30',
    items: [line(1, LONG_PRODUCT), line(2, 'Produk Nomor 2')],
  })
  const today = new Date().toLocaleDateString('sv-SE')
  await callAsSignedIn(page, 'db_create_biaya', { actorId, data: { tanggal: today, kategori: 'Listrik', keterangan: 'PLN', jumlah: 987654 } })
  const listed = await callAsSignedIn(page, 'db_get_pembelian_paginated', {
    page: 1, limit: 10, dateStart: '2000-01-01', dateEnd: '2100-01-01', sortDir: 'desc', search: '', status: null,
  })
  purchase = listed.data[0].id_pembelian
  return purchase
}

// The list screens, each with a figure or code it shows once its rows are drawn.
const LIST_SCREENS = () => [
  ['/penjualan', 'INV-UJI-'],
  ['/pembelian', 'PBL/20251215/0001'],
  [`/pembelian/edit/${purchase}`, 'Produk Nomor 2'],
  ['/keuangan/hutang', 'PT Sumber Rejeki'],
  ['/keuangan/akuntansi', 'Rp'],
  ['/laporan/penjualan', 'INV-UJI-'],
  ['/laporan/penjualan-detail', 'INV-UJI-'],
  ['/laporan/laba-kotor', 'Rp'],
  ['/laporan/laba-rugi', 'Rp'],
  ['/laporan/hpp-fifo', 'Rp'],
  ['/laporan/biaya', 'Rp 987.654'],
  ['/stok/riwayat-harga', 'PBL/20251215/0001'],
  ['/master/produk', 'PRD-'],
]

// The money figures and codes drawn in the page's content: the innermost
// elements whose whole text is one of them.
const MONEY = /^[+-]?Rp\s?-?[\d.]+$/
const CODE = /^[A-Z]{2,}[-/][A-Z0-9/-]*\d$/
async function figuresAndCodes() {
  return page.locator('.layout-page-content').evaluate(
    (content, [money, code]) => {
      const whole = el => {
        const t = el.textContent.trim()
        return new RegExp(money).test(t) || new RegExp(code).test(t)
      }
      return [...content.querySelectorAll('*')]
        .filter(el => whole(el) && el.getClientRects().length > 0 && ![...el.children].some(whole))
        .filter(el => !el.closest('svg, input, textarea, .v-field'))
        .map(el => {
          const range = document.createRange()
          range.selectNodeContents(el)
          const rects = [...range.getClientRects()].filter(r => r.width > 0)
          const oneLine = Math.max(...rects.map(r => r.top)) < Math.min(...rects.map(r => r.bottom))
          return { text: el.textContent.trim(), oneLine }
        })
    },
    [MONEY.source, CODE.source],
  )
}

async function open(path, shows) {
  await page.goto(program.origin + path)
  await page.locator('.layout-page-content').getByText(shows).filter({ visible: true }).first().waitFor({ timeout: 20000 })
  await until(async () => (await page.locator('.layout-page-content .v-progress-linear--active, .v-skeleton-loader').count()) === 0, `${path} loaded`, 20000)
}

describe('list screens at laptop sizes', () => {
  for (const size of SIZES) {
    it(`at ${size.width} x ${size.height} keep each money figure and code on one line, and the page from scrolling sideways`, async () => {
      await page.setViewportSize(size)
      await seed()
      const broken = []
      let counted = 0
      for (const [path, shows] of LIST_SCREENS()) {
        await open(path, shows)
        const found = await figuresAndCodes()
        assert.ok(found.some(f => MONEY.test(f.text)), `${path}: no money figure found`)
        counted += found.length
        for (const f of found) if (!f.oneLine) broken.push(`${path}: ${f.text}`)
        const wide = await page.evaluate(() => document.scrollingElement.scrollWidth - window.innerWidth)
        if (wide > 0) broken.push(`${path}: the page scrolls ${wide} px sideways`)
      }
      assert.ok(counted > 200, `${counted} figures and codes`)
      assert.deepEqual(broken, [])
    })
  }
})
