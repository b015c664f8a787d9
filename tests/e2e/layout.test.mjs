// Nothing a shop needs is off screen at the laptop sizes 1366 x 768 and
// 1024 x 768: the counter's total and pay button with ten cart lines, a
// member and the promotion strip; the settings table's buttons beside the
// open menu; and, one check each, the other places where a text used to be
// cut, broken over two lines or left in English.
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import {
  LAPTOP_SIZES,
  memberWithPoints,
  oneLine,
  pickMemberAtCounter,
  productMaker,
  runSql,
  scanKeys,
  startSignedIn,
  until,
} from './support.mjs'

let session
let program
let page

const sql = query => runSql(program, query)
const CODES = Array.from({ length: 10 }, (_, i) => `89950${String(i + 1).padStart(2, '0')}`)
const LONG_FAKTUR = 'FKT/2026/12/SUMBER-REJEKI-ABADI/000123'
const LONG_SUPPLIER = 'PT Sumber Rejeki Abadi Sentosa Makmur Sejahtera'

before(async () => {
  session = await startSignedIn({ viewport: LAPTOP_SIZES[0] })
  ;({ program, page } = session)
  const { unitId, addProduct } = await productMaker(page)
  const pcs = unitId('PCS')
  for (const [i, code] of CODES.entries()) {
    await addProduct({
      kode_produk: `BRG-${i + 1}`,
      nama_produk: `Barang Nomor ${i + 1}`,
      satuan: [{ id: null, id_satuan: pcs, kode_produk: code, harga_beli: 8000, harga_jual: 12000, konversi: 1, diskon: null }],
      stok_awal: 100,
    })
  }
  const [first, second, third] = CODES.slice(0, 3).map(
    code => sql(`SELECT id_produk FROM data_produk_satuan WHERE kode_produk = '${code}'`)[0],
  )
  await memberWithPoints(page, 'Ani Lestari', 2)
  // Ten percent off the first product and a free third one with the second.
  sql(
    `INSERT INTO promos (id, kode, nama, prioritas, is_active) VALUES (1, 'P1', 'Hemat Sepuluh', 1, 1), (2, 'P2', 'Gratis Barang', 2, 1);` +
      `INSERT INTO promo_rules (id, promo_id, id_produk, id_satuan, beli_qty, tipe_diskon, diskon_value) VALUES ` +
      `(1, 1, ${first}, ${pcs}, 1, 'persen', 10), (2, 2, ${second}, ${pcs}, 1, 'none', NULL);` +
      `INSERT INTO promo_bonuses (promo_rule_id, id_produk, id_satuan, bonus_qty, harga_tebus, is_multiple) VALUES (2, ${third}, ${pcs}, 1, NULL, 0);` +
      `INSERT INTO supplier (id_supplier, nama) VALUES (1, '${LONG_SUPPLIER}');` +
      `INSERT INTO pembelian (id_supplier, total_item, total_harga, no_faktur, bayar, created_at) ` +
      `VALUES (1, 1, 1250000, '${LONG_FAKTUR}', 1250000, datetime('now', 'localtime'));` +
      // A sale of today for the report and the reprint, and a shop address long enough to wrap.
      `INSERT INTO penjualan (id_penjualan, total_item, total_harga, id_user, status, created_at, updated_at) VALUES ` +
      `('INV-20261214-0001', 1, 800000, 1, 'selesai', datetime('now', 'localtime'), datetime('now', 'localtime'));` +
      `INSERT INTO penjualan_detail (id_penjualan, id_produk, id_satuan, harga_jual, jumlah, subtotal, konversi_copy, harga_beli_copy, hpp_fifo, is_bonus) ` +
      `VALUES ('INV-20261214-0001', ${first}, ${pcs}, 800000, 1, 800000, 1, 8000, 8000, 0);` +
      `UPDATE setting SET alamat = 'Jl. Raya Mawar Merah Nomor 123, Kelurahan Sukamaju, Kecamatan Sukasari, Kota Bandung';`,
  )
})
after(async () => {
  await session?.stop()
})

// Whether the element's box lies wholly inside the window.
const inWindow = locator =>
  locator.evaluate(el => {
    const r = el.getBoundingClientRect()
    return r.top >= 0 && r.left >= 0 && r.bottom <= window.innerHeight && r.right <= window.innerWidth
  })
// Whether the element shows its whole text: nothing cut off, or the whole text on hover.
const textWhole = locator =>
  locator.evaluate(el => el.scrollWidth <= el.clientWidth || el.getAttribute('title') === el.textContent.trim())

const lines = () => page.locator('[data-test="cart-line"]')
const search = () => page.locator('[data-test="kasir-search"] input')

// The counter with Ani chosen and one of each product scanned (the bonus line
// makes eleven).
async function fullCounter() {
  await page.evaluate(() => localStorage.removeItem('pos_kasir_cart_v2'))
  await page.goto(program.origin + '/penjualan/kasir')
  await page.locator('[data-test="promo-pill"]').first().waitFor()
  await until(() => search().evaluate(el => el === document.activeElement), 'the search field to take the focus')
  for (const code of CODES) {
    const count = await lines().count()
    await scanKeys(page, `1*${code}`)
    await until(async () => (await lines().count()) > count && (await search().inputValue()) === '', `the scan of ${code}`)
  }
  // The bonus line follows its scanned line once the promotion is worked out.
  await until(async () => (await lines().count()) === 11, 'the eleven lines, the bonus among them', 20000)
  await page.locator('[data-test="member-field"]').click()
  await pickMemberAtCounter(page, 'Ani', 'Ani Lestari')
}

describe('the screens at laptop sizes', () => {
  for (const size of LAPTOP_SIZES) {
    const at = `${size.width} x ${size.height}`

    it(`at ${at} keeps the total and "BAYAR (End)" in the window with ten cart lines, a member and the promotion strip`, async () => {
      await page.setViewportSize(size)
      await fullCounter()
      await page.locator('[data-test="promo-strip"]').waitFor()
      const pay = page.locator('[data-test="pay"]').filter({ hasText: 'BAYAR (End)' })
      await until(() => inWindow(pay), 'the pay button inside the window')
      assert.ok(await inWindow(page.locator('[data-test="cart-total"]')))
      // The lines scroll inside the cart instead of pushing the button down.
      const box = page.locator('[data-test="cart-lines"]')
      assert.ok(await box.evaluate(el => el.scrollHeight > el.clientHeight))
      assert.equal(await page.evaluate(() => document.scrollingElement.scrollTop), 0)
      // The last line chosen by the keyboard is scrolled into view and plainly marked.
      await search().focus()
      await page.keyboard.press('Tab')
      for (let i = 0; i < 10; i++) await page.keyboard.press('ArrowDown')
      const selected = page.locator('.cart-line.selected')
      await until(async () => (await selected.count()) === 1 && (await selected.evaluate(el => {
        const box = el.closest('[data-test="cart-lines"]').getBoundingClientRect()
        const r = el.getBoundingClientRect()
        return r.top >= box.top - 1 && r.bottom <= box.bottom + 1
      })), 'the last line in view')
      assert.ok(await selected.evaluate(el => el === [...document.querySelectorAll('[data-test="cart-line"]')].at(-1)))
      const tint = await selected.evaluate(el => getComputedStyle(el).backgroundColor)
      const alpha = Number(/rgba\([^)]*,\s*([\d.]+)\)/.exec(tint)?.[1] ?? 1)
      assert.ok(alpha >= 0.15, tint)
      await page.keyboard.press('Escape')
    })

    it(`at ${at} keeps the settings table's edit and delete buttons in view`, async () => {
      await page.setViewportSize(size)
      await page.goto(program.origin + '/settings')
      const row = page.locator('[data-test="setting-row"]').first()
      await row.waitFor()
      if (size.width >= 1280) assert.ok(await inWindow(page.locator('.layout-vertical-nav')), 'the menu is open')
      for (const name of ['edit', 'delete']) {
        assert.ok(await inWindow(row.locator(`[data-test="${name}"]`)), name)
      }
    })
  }

  // The cheaper checks, each on its own screen, at both sizes (the wider one
  // with the menu open beside the screen).
  const points = [
    [
      'the purchase list shows whole invoice numbers and supplier names, or the whole text on hover',
      async () => {
        await page.goto(program.origin + '/pembelian')
        const row = page.locator('[data-test="pembelian-row"]').first()
        await row.waitFor()
        for (const [name, text] of [['pembelian-faktur', LONG_FAKTUR], ['pembelian-supplier', LONG_SUPPLIER]]) {
          const cell = row.locator(`[data-test="${name}"]`)
          assert.equal((await cell.textContent()).trim(), text)
          assert.ok(await textWhole(cell), name)
        }
      },
    ],
    [
      'the promotion form shows "Gratis" of the bonus row on one line',
      async () => {
        await page.goto(program.origin + '/master/datapromo')
        await page.getByRole('button', { name: 'Tambah Promo' }).first().click()
        const label = page.locator('[data-test="promo-bonus"] label').filter({ hasText: 'Gratis' }).first()
        await label.waitFor()
        assert.ok(await oneLine(label))
        assert.ok(await textWhole(label))
        await page.keyboard.press('Escape')
      },
    ],
    [
      'the sales report shows the figure cards\' amounts and captions unbroken',
      async () => {
        await page.goto(program.origin + '/laporan/penjualan')
        const cards = page.locator('[data-test="kpi-card"]')
        await cards.first().waitFor()
        for (const part of await page.locator('[data-test="kpi-value"], [data-test="kpi-label"]').all()) {
          assert.ok(await textWhole(part), await part.textContent())
          assert.ok(await oneLine(part), await part.textContent())
        }
      },
    ],
    [
      'the purchase form shows the price field\'s amount and label unbroken',
      async () => {
        await page.goto(program.origin + '/pembelian/formpembelian')
        const field = page.getByLabel('Harga Beli', { exact: true })
        // On a busy machine the form may still be settling after its first
        // load when the amount is typed: type it again until it shows.
        await until(async () => {
          if ((await field.inputValue()) === '') await field.fill('1250000')
          return (await field.inputValue()) === '1.250.000'
        }, 'the price grouped as 1.250.000', 15000)
        assert.ok(await textWhole(field))
        const label = page.locator('.v-field-label').filter({ hasText: 'Harga Beli' }).first()
        assert.ok(await textWhole(label))
      },
    ],
    [
      'the sales chart keeps its "rb" axis after a period change',
      async () => {
        await page.goto(program.origin + '/laporan/penjualan')
        const labels = () => page.locator('[data-test="laporan-chart"] .apexcharts-yaxis-label').allTextContents()
        await until(async () => (await labels()).some(t => t.endsWith(' rb')), 'the axis in "rb"', 20000)
        await page.locator('[data-test="preset-hari-ini"]').click()
        await page.locator('[data-test="preset-hari-ini"].v-chip--variant-flat').waitFor()
        await new Promise(r => setTimeout(r, 500))
        await until(async () => (await labels()).length > 0, 'the axis again')
        assert.ok((await labels()).includes('800 rb'), JSON.stringify(await labels()))
      },
    ],
    [
      'the reprint sets its heading, id and time on the right of the shop',
      async () => {
        await page.goto(program.origin + '/penjualan')
        await page.locator('[data-test="riwayat-row"]').filter({ hasText: 'INV-20261214-0001' }).click()
        await page.getByRole('button', { name: 'Cetak ulang', exact: true }).click()
        const heading = page.locator('[data-test="nota-heading"]')
        await heading.waitFor()
        assert.match(await heading.innerText(), /^NOTA PENJUALAN \(SALINAN\)\nINV-20261214-0001\n/)
        const [shop, right] = await Promise.all(
          [page.locator('.nota-shop'), heading].map(l => l.evaluate(el => el.getBoundingClientRect().toJSON())),
        )
        assert.ok(right.left >= shop.right && Math.abs(right.top - shop.top) < 0.5, JSON.stringify({ shop, right }))
        await page.locator('[data-test="nota-dialog"]').getByRole('button', { name: 'Tutup', exact: true }).click()
      },
    ],
    [
      'an edit of an unknown sale names the id',
      async () => {
        await page.goto(program.origin + '/penjualan/edit/INV-XYZ')
        await page.locator('[data-test="edit-bar"]').filter({ hasText: 'Mode Edit — Transaksi #INV-XYZ' }).waitFor()
      },
    ],
    [
      'an empty picker speaks Indonesian',
      async () => {
        await page.goto(program.origin + '/stok/kartu')
        const field = page.locator('.v-autocomplete input, .v-select input').first()
        await field.click()
        await field.pressSequentially('tidak ada barang ini', { delay: 10 })
        await page.locator('.v-overlay--active').getByText('Tidak ada data tersedia').waitFor()
        assert.equal(await page.getByText('No data available').count(), 0)
        await page.keyboard.press('Escape')
      },
    ],
    [
      'the member search field carries its label',
      async () => {
        await page.goto(program.origin + '/point/tukar-hadiah')
        await page.getByRole('textbox', { name: 'Ketik nama atau kode member...' }).waitFor()
      },
    ],
  ]
  for (const size of LAPTOP_SIZES) {
    for (const [what, check] of points) {
      it(`at ${size.width} x ${size.height} ${what}`, async () => {
        await page.setViewportSize(size)
        await check()
      })
    }
  }

  it('the customer display sets the tag a space from the unit and keeps both prices on one line', async () => {
    await page.setViewportSize(LAPTOP_SIZES[1])
    await fullCounter()
    const tab = await page.context().newPage()
    await tab.setViewportSize(LAPTOP_SIZES[1])
    await tab.goto(program.origin + '/customer-display')
    const row = name => tab.locator('[data-test="cd-item"]').filter({ hasText: name })
    await row('Barang Nomor 1').first().waitFor()
    assert.match(await row('Barang Nomor 1').first().innerText(), /^Barang Nomor 1 PCS -10%\n/)
    assert.match(await tab.locator('[data-test="cd-item"].cd-row-bonus').innerText(), /^Barang Nomor 3 PCS BONUS\n/)
    const price = row('Barang Nomor 1').first().locator('.cd-price')
    assert.match(await price.innerText(), /^Rp 12\.000 Rp 10\.800$/)
    assert.ok(await oneLine(price))
    await tab.close()
  })
})
