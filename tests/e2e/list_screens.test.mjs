// Every list screen, and every dialog that lists lines, as an owner reads it
// at the laptop sizes 1366 x 768 (the menu open) and 1024 x 768, with figures
// in the hundreds of thousands and more: each money figure ("Rp …") and each
// code (an invoice, return, product or purchase number) stands whole on one
// line, a table too wide for its card scrolls as one rather than the page,
// and a dialog's lines show their last column without scrolling sideways;
// the purchase form's lines keep a readable name and their subtotal and
// delete button in view; and the screens' controls lie clear of the
// customizer's button with the menu open and collapsed. On every list the
// identifying texts (numbers and names) stand whole or wrap between words,
// a cut ends in an ellipsis with the whole text on hover, an empty column
// gives its room away and no word breaks inside (the shop's name in the
// menu too).
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import { LAPTOP_SIZES, runSql, sessionForTheTests, showScreen, startSignedIn, until } from './support.mjs'
import { LONG_NAME, busyShop, dayAtTheCounter } from './sales_of_today.mjs'
import { CODE, LOADING_BAR, MONEY, cutTexts, figuresAndCodesIn, rowTexts } from './sweeps.mjs'


let program
let page
sessionForTheTests(() => startSignedIn({ viewport: LAPTOP_SIZES[0] }), session => ({ program, page } = session))

// Today's sales, a credit purchase, price changes and expenses, and the
// counter's sales, credit sale and returns through the program, once.
let purchase = null
let creditSale = null
async function seed() {
  if (purchase !== null) return
  purchase = await busyShop(program, page)
  creditSale = await dayAtTheCounter(program, page)
  // A shop's name, a supplier's address and a category's name as long as an
  // owner writes them.
  runSql(
    program,
    `UPDATE setting SET nama_perusahaan = 'Warung Berkah Sejahtera Makmur Abadi';
UPDATE supplier SET alamat = 'Jl. Raya Pasar Minggu No. 17, Kel. Pejaten Timur, Kec. Pasar Minggu, Jakarta Selatan', telepon = '0812 3456 7890' WHERE id_supplier = 1;
INSERT INTO supplier (nama, alamat) VALUES ('CV Sejahtera Makmur Bersama', 'Jl. Melati 3');
INSERT INTO kategori (nama_kategori) VALUES ('Perlengkapan Rumah Tangga dan Dapur');
UPDATE data_produk SET id_kategori = (SELECT id_kategori FROM kategori WHERE nama_kategori = 'Perlengkapan Rumah Tangga dan Dapur') WHERE id_produk = 2;`,
  )
}

// The list screens, each with a figure or code it shows once its rows are drawn.
const LIST_SCREENS = () => [
  ['/penjualan', 'INV-'],
  ['/pembelian', 'PBL/20251215/0001'],
  [`/pembelian/edit/${purchase}`, 'Produk Nomor 2'],
  ['/keuangan/hutang', 'PT Sumber Rejeki'],
  ['/keuangan/piutang', creditSale],
  ['/keuangan/akuntansi', 'RTR-'],
  ['/laporan/penjualan', 'INV-'],
  ['/laporan/penjualan-detail', 'INV-'],
  ['/laporan/laba-kotor', 'Rp'],
  ['/laporan/laba-rugi', 'Rp'],
  ['/laporan/hpp-fifo', 'Rp'],
  ['/laporan/biaya', 'Rp 987.654'],
  ['/stok/riwayat-harga', 'PBL/20251215/0001'],
  ['/stok/mutasi', 'RTR-'],
  ['/stok/opname', 'MINYAK-02'],
  ['/penjualan/retur', 'RTR-'],
  ['/master/produk', 'PRD-'],
]

// The dialogs that list lines: the screen (with a text it shows once its rows
// are drawn), the first row's control that opens the dialog, the dialog's
// own controls pressed next, and a text the dialog shows once its lines are
// drawn. A purchase's and a sale's detail, the reprint, a new return and a
// return's detail, and a bill of each kind with its payments.
const LINE_DIALOGS = [
  ['/pembelian', 'Rp', '[data-test="pembelian-row"]', [], 'Subtotal'],
  ['/penjualan', 'Rp', '[data-test="riwayat-row"]', [], 'Subtotal'],
  ['/penjualan', 'Rp', '[data-test="riwayat-row"]', ['[data-test="detail-cetak"]'], 'Terima kasih'],
  ['/penjualan', 'Rp', '[data-test="row-retur"]', [], 'Sudah diretur'],
  ['/penjualan/retur', 'RTR-', '[data-test="retur-lihat"]', [], 'Total refund'],
  ['/keuangan/piutang', 'Bayar', '[data-test="open-bill"]', [], 'Riwayat pembayaran'],
  ['/keuangan/hutang', 'Bayar', '[data-test="open-bill"]', [], 'Riwayat pembayaran'],
]

// The money figures and codes drawn in the elements matching `within` (the
// page's content by default; see sweeps.mjs).
const figuresAndCodes = (within = '.layout-page-content') => page.evaluate(figuresAndCodesIn, [within, MONEY.source, CODE.source])

// A screen, loaded with the page when `load`, else shown as the menu shows it.
async function open(path, shows, load = true) {
  if (load) await page.goto(program.origin + path)
  else await showScreen(page, path)
  await page.locator('.layout-page-content').getByText(shows).filter({ visible: true }).first().waitFor({ timeout: 20000 })
  await until(async () => (await page.locator(`.layout-page-content ${LOADING_BAR}, .v-skeleton-loader`).count()) === 0, `${path} loaded`, 20000)
}

describe('list screens at laptop sizes', () => {
  for (const size of LAPTOP_SIZES) {
    it(`at ${size.width} x ${size.height} keep each money figure and code on one line, and the page from scrolling sideways`, async () => {
      await page.setViewportSize(size)
      await seed()
      const broken = []
      let counted = 0
      for (const [i, [path, shows]] of LIST_SCREENS().entries()) {
        await open(path, shows, i === 0)
        const found = await figuresAndCodes()
        assert.ok(found.length > 0, `${path}: no money figure or code found`)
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

// The lists, each with a text it shows once its rows are drawn.
const LISTS = () => [
  ...LIST_SCREENS(),
  ['/master/supplier', 'PT Sumber Rejeki Abadi Sentosa'],
  ['/master/member', 'Nama Member'],
  ['/master/kategorisatuan', 'Perlengkapan Rumah Tangga dan Dapur'],
]

// The columns whose texts name a row: an owner finds the row by them.
const IDENTIFYING = new Set(['No. Faktur', 'Supplier', 'Nama Supplier', 'Nama Produk', 'Nama Member', 'Kode', 'row-name'])

// What is wrong with a list's text: a number cut, a name cut before it has
// wrapped over two lines, a cut without its ellipsis or its whole text on
// hover, a word broken inside.
function textFaults(where, t) {
  const faults = []
  const identifying = IDENTIFYING.has(t.column) || CODE.test(t.text)
  if (t.cut && identifying && (CODE.test(t.text) || t.lines < 2)) faults.push(`${where} / ${t.column}: "${t.text}" cut on ${t.lines} line(s)`)
  if (t.cut && !(t.ellipsis && t.titled)) faults.push(`${where} / ${t.column}: "${t.text}" cut ${t.ellipsis ? '' : 'without an ellipsis '}${t.titled ? '' : 'without its whole text on hover'}`)
  for (const word of t.brokenWords) faults.push(`${where} / ${t.column}: "${word}" broken inside`)
  return faults
}

describe('the texts of every list at laptop sizes', () => {
  for (const size of LAPTOP_SIZES) {
    it(`at ${size.width} x ${size.height} keep numbers and names readable, cuts marked and words whole`, async () => {
      await page.setViewportSize(size)
      await seed()
      const faults = []
      let measured = 0
      const identified = new Set()
      for (const [i, [path, shows]] of LISTS().entries()) {
        await open(path, shows, i === 0)
        const texts = await page.evaluate(rowTexts, ['.list-table__row, .paged-master__row, .reference-row, .layout-page-content .v-table tbody tr'])
        measured += texts.length
        for (const t of texts) {
          faults.push(...textFaults(path, t))
          if (IDENTIFYING.has(t.column)) identified.add(`${path} / ${t.column}`)
        }
      }
      // The products list has no brand: its column gives its room to the names.
      await open('/master/produk', 'PRD-', false)
      const widths = await page.evaluate(() => Object.fromEntries([...document.querySelectorAll('.list-table__head > *')].map(el => [el.textContent.trim(), el.getBoundingClientRect().width])))
      if (!(widths.Merk <= 80)) faults.push(`/master/produk: an empty brand column ${Math.round(widths.Merk)} px wide`)
      // The row the keyboard stands on shows its cut name whole.
      await page.locator('[data-test="produk-row"]').filter({ hasText: LONG_NAME }).focus()
      const focused = (await page.evaluate(rowTexts, ['[data-test="produk-row"]:focus-visible'])).find(t => t.text === LONG_NAME)
      if (!focused || focused.cut) faults.push(`/master/produk: the long name not whole on its focused row (${JSON.stringify(focused)})`)
      // The shop's name in the menu, the menu open.
      if (size.width < 1280) await page.getByRole('button', { name: 'Buka menu' }).click().catch(() => {})
      const brand = await page.evaluate(rowTexts, ['.layout-vertical-nav .nav-header'])
      assert.ok(brand.some(t => t.text === 'Warung Berkah Sejahtera Makmur Abadi' && t.lines === 2), JSON.stringify(brand))
      for (const t of brand) faults.push(...textFaults('menu', t))
      assert.deepEqual(faults, [])
      assert.ok(measured > 300, `${measured} texts measured`)
      for (const list of ['/pembelian / No. Faktur', '/pembelian / Supplier', '/master/supplier / Nama Supplier', '/master/produk / Nama Produk', '/master/kategorisatuan / row-name']) {
        assert.ok(identified.has(list), `${list} measured`)
      }
    })
  }
})

// The open dialog, and whatever inside it is wider than its box: a table
// whose last columns lie past the dialog until scrolled sideways.
const openDialog = () => page.locator('.v-overlay--active .v-card').last()
const sidewaysInDialog = () =>
  openDialog().evaluate(card =>
    [card, ...card.querySelectorAll('.v-table__wrapper')]
      .filter(el => el.scrollWidth > el.clientWidth + 1)
      .map(el => `${el.className.split(' ')[0]} scrolls ${el.scrollWidth - el.clientWidth} px sideways`),
  )

describe('dialogs that list lines at laptop sizes', () => {
  for (const size of LAPTOP_SIZES) {
    it(`at ${size.width} x ${size.height} keep each money figure and code on one line, and the lines in view`, async () => {
      await page.setViewportSize(size)
      await seed()
      const broken = []
      for (const [path, listed, row, then, shows] of LINE_DIALOGS) {
        const where = `${path} ${[row, ...then].join(' > ')}`
        await open(path, listed)
        await page.locator(row).first().click()
        for (const step of then) await page.locator(`.v-overlay--active ${step}`).click()
        await openDialog().getByText(shows).first().waitFor()
        await until(async () => (await openDialog().locator(`${LOADING_BAR}, .v-progress-circular`).count()) === 0, `${where} loaded`)
        const found = await figuresAndCodes('.v-overlay--active .v-overlay__content')
        assert.ok(found.some(f => MONEY.test(f.text)), `${where}: no money figure found`)
        for (const f of found) if (!f.oneLine || !f.whole) broken.push(`${where}: ${f.text}${f.whole ? '' : ' cut'}`)
        for (const wide of await sidewaysInDialog()) broken.push(`${where}: ${wide}`)
      }
      assert.deepEqual(broken, [])
    })
  }
})

// The payment's confirmation of a purchase from a supplier of a long name:
// its summary keeps to the dialog, the name wrapped or cut with an ellipsis
// and its whole text on hover, the invoice number and the total whole.
describe("the purchase payment's summary at laptop sizes", () => {
  const LONG_SUPPLIER = 'PT Sumber Rejeki Abadi Sentosa Makmur Sejahtera Bersama Nusantara Indonesia Raya'
  for (const size of LAPTOP_SIZES) {
    it(`at ${size.width} x ${size.height} keeps its money whole and marks every cut text`, async () => {
      await page.setViewportSize(size)
      await seed()
      runSql(program, `UPDATE supplier SET nama = '${LONG_SUPPLIER}' WHERE id_supplier = 1;`)
      try {
        await open(`/pembelian/edit/${purchase}`, 'Produk Nomor 2')
        await page.getByRole('button', { name: 'Update', exact: true }).click()
        const summary = page.locator('[data-test="pay-summary"]')
        await summary.getByText('Rp 72.000.000', { exact: true }).waitFor()
        const broken = []
        const found = await figuresAndCodes('[data-test="pay-summary"]')
        assert.deepEqual(found.map(f => f.text).sort(), ['PBL/20251215/0001', 'Rp 72.000.000'])
        for (const f of found) if (!f.oneLine || !f.whole) broken.push(`${f.text}${f.whole ? ' breaks' : ' cut'}`)
        for (const wide of await sidewaysInDialog()) broken.push(wide)
        for (const t of await page.evaluate(cutTexts)) if (!(t.ellipsis && t.titled)) broken.push(`"${t.text}" cut unmarked`)
        assert.deepEqual(broken, [])
        assert.equal(await summary.getByText(LONG_SUPPLIER).getAttribute('title'), LONG_SUPPLIER)
        await page.getByRole('button', { name: 'Batal', exact: true }).click()
      } finally {
        runSql(program, "UPDATE supplier SET nama = 'PT Sumber Rejeki Abadi Sentosa' WHERE id_supplier = 1;")
      }
    })
  }
})

describe("the purchase form's lines", () => {
  // The new form (its lines from the draft a purchase in progress leaves)
  // and the edit form of the purchase of the long name; the new form
  // collapses the menu itself, the edit form keeps it as it was.
  const FORMS = [
    ['new', LAPTOP_SIZES[1], false],
    ['new', LAPTOP_SIZES[0], false],
    ['edit', LAPTOP_SIZES[1], false],
    ['edit', LAPTOP_SIZES[0], false],
    ['edit', LAPTOP_SIZES[0], true],
  ]
  const draftLine = (id, name) => ({
    id_produk: id, nama_produk: name, id_satuan: 1, nama_satuan: 'PCS', konversi: 1,
    qty: 12, harga_beli: 3000000, harga_jual: 4115226, subtotal: 36000000,
  })
  for (const [form, size, collapsed] of FORMS) {
    it(`keep a readable name, the subtotal and the delete button in view: the ${form} form at ${size.width} x ${size.height} with the menu ${collapsed ? 'collapsed' : 'open'}`, async () => {
      await page.setViewportSize(size)
      await seed()
      await page.evaluate(
        ([c, draft]) => {
          localStorage.setItem('ORVEN POS-isVerticalNavCollapsed', String(c))
          localStorage.setItem('pembelian_cart_add_v2', JSON.stringify(draft))
        },
        [collapsed, { items: [draftLine(1, LONG_NAME), draftLine(2, 'Produk Nomor 2')], supplier: null, noFaktur: '', savedAt: Date.now() }],
      )
      await page.goto(program.origin + (form === 'new' ? '/pembelian/formpembelian' : `/pembelian/edit/${purchase}`))
      await until(async () => (await page.locator('[data-test="line-row"]').count()) === 2, 'the two lines', 20000)
      const lines = await page.locator('[data-test="line-row"]').evaluateAll(rows => {
        const card = rows[0].closest('.v-card').getBoundingClientRect()
        const wrapper = rows[0].closest('.v-table__wrapper')
        return rows.map(row => {
          const cells = [...row.children]
          const name = cells[0].firstElementChild
          const range = document.createRange()
          range.selectNodeContents(name)
          const tops = new Set([...range.getClientRects()].filter(r => r.width > 0).map(r => Math.round(r.top)))
          const subtotal = row.querySelector('td.text-end').getBoundingClientRect()
          const remove = row.querySelector('button[title="Hapus"]').getBoundingClientRect()
          return {
            name: name.textContent.trim(),
            nameWidth: name.getBoundingClientRect().width,
            nameLines: tops.size,
            inView: subtotal.right <= card.right && remove.right <= card.right,
            sideways: wrapper.scrollWidth - wrapper.clientWidth,
          }
        })
      })
      await page.evaluate(() => {
        localStorage.removeItem('ORVEN POS-isVerticalNavCollapsed')
        localStorage.removeItem('pembelian_cart_add_v2')
      })
      const faults = []
      for (const l of lines) {
        if (l.nameWidth < 240) faults.push(`${l.name}: a name ${Math.round(l.nameWidth)} px wide`)
        if (l.nameLines > 4) faults.push(`${l.name}: on ${l.nameLines} lines`)
        if (!l.inView) faults.push(`${l.name}: the subtotal or the delete button past the card`)
        if (l.sideways > 0) faults.push(`${l.name}: the lines scroll ${l.sideways} px sideways`)
      }
      assert.deepEqual(faults, [])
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
      for (const [i, [path, shows]] of SCREENS().entries()) {
        await open(path, shows, i === 0)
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
