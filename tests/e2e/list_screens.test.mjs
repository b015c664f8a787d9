// Every list screen as an owner reads it at the laptop sizes 1366 x 768 and
// 1024 x 768, with figures in the hundreds of thousands and more: each money
// figure ("Rp …") and each code (an invoice, product or purchase number)
// stands whole on one line, and a table too wide for its card scrolls as one
// rather than the page; and the screens' controls lie clear of the
// customizer's button with the menu open and collapsed.
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import { LAPTOP_SIZES, sessionForTheTests, startSignedIn, until } from './support.mjs'
import { busyShop } from './sales_of_today.mjs'


let program
let page
sessionForTheTests(() => startSignedIn({ viewport: LAPTOP_SIZES[0] }), session => ({ program, page } = session))

// Today's sales, a credit purchase, price changes and an expense, once.
let purchase = null
async function seed() {
  purchase ??= await busyShop(program, page)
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
  for (const size of LAPTOP_SIZES) {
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

describe("the customizer's button", () => {
  const SCREENS = () => [...LIST_SCREENS(), ['/pembelian/formpembelian', 'Selesai & Simpan'], ['/settings/backup', 'Cek Integritas']]
  for (const collapsed of [false, true]) {
    it(`lies clear of every control of the screens at 1366 x 768 with the menu ${collapsed ? 'collapsed' : 'open'}`, async () => {
      await page.setViewportSize(LAPTOP_SIZES[0])
      await seed()
      await page.evaluate(c => localStorage.setItem('ORVEN POS-isVerticalNavCollapsed', String(c)), collapsed)
      const under = []
      for (const [path, shows] of SCREENS()) {
        await open(path, shows)
        const toggle = await page.locator('[data-test="customizer-toggle"]').evaluate(el => el.getBoundingClientRect().toJSON())
        const hit = await page.locator('.layout-page-content').evaluate((content, t) => {
          const apart = r => r.right <= t.left || t.right <= r.left || r.bottom <= t.top || t.bottom <= r.top
          return [...content.querySelectorAll('button, a[href], input, .v-chip--link, .v-field, [role="button"]')]
            .filter(el => !el.closest('[data-test="customizer"], [data-test="customizer-toggle"], .v-navigation-drawer'))
            .map(el => ({ el, r: el.getBoundingClientRect() }))
            .filter(({ r }) => r.width > 0 && r.height > 0 && !apart(r))
            .map(({ el }) => (el.textContent.trim() || el.getAttribute('aria-label') || el.outerHTML.slice(0, 80)).replace(/\s+/g, ' '))
        }, toggle)
        for (const text of hit) under.push(`${path}: ${text}`)
      }
      await page.evaluate(() => localStorage.removeItem('ORVEN POS-isVerticalNavCollapsed'))
      assert.deepEqual(under, [])
    })
  }
})
