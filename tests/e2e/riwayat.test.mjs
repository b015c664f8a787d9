// Sales history and returns in a browser: a Kasir sees only own sales and no
// Admin action; an Admin voids one sale from its row, returns goods of
// another from its row, then finds and cancels that return on the returns
// screen; a period over 366 days sends no request; the reprint's receipt
// carries the copy mark and the stored time.
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import {
  KASIR,
  addKasir,
  callAsSignedIn,
  productMaker,
  runSql,
  signInThroughBridge,
  signedInId,
  startSignedIn,
} from './support.mjs'

let session
let program
let page

const bridge = (name, args) => callAsSignedIn(page, name, args)

const sql = query => runSql(program, query)

let idProduk
let pcs

// A cash sale of `qty` pieces at 5.000, paid with `diterima`, by the signed-in user.
async function sell(qty, diterima) {
  const actor_id = await signedInId(page)
  const total = qty * 5000
  const reply = await bridge('db_checkout', {
    data: {
      actor_id,
      id_member: null,
      total_harga: total,
      diskon: 0,
      bayar: total,
      diterima,
      items: [{ id_produk: idProduk, id_satuan: pcs, harga_jual: 5000, jumlah: qty, subtotal: total, is_bonus: false }],
    },
  })
  return reply.id_penjualan
}

let kasirSale
let voidSale
let returSale

before(async () => {
  session = await startSignedIn({ viewport: { width: 1440, height: 900 } })
  ;({ program, page } = session)
  const { unitId, addProduct } = await productMaker(page)
  pcs = unitId('PCS')
  await addProduct({
    kode_produk: 'TEH-01',
    nama_produk: 'Teh Celup',
    satuan: [{ id: null, id_satuan: pcs, kode_produk: '8991001', harga_beli: 3500, harga_jual: 5000, konversi: 1, diskon: null }],
    stok_awal: 100,
  })
  idProduk = Number(sql("SELECT id_produk FROM data_produk WHERE kode_produk = 'TEH-01'")[0])
  await addKasir(page)
  voidSale = await sell(2, 10000)
  returSale = await sell(3, 20000)
  await signInThroughBridge(page, KASIR)
  kasirSale = await sell(1, 5000)
})
after(async () => {
  await session?.stop()
})

const button = name => page.getByRole('button', { name, exact: true })
const dialog = text => page.locator('.v-overlay--active .v-card').filter({ hasText: text })
const notice = text => page.locator('.v-snackbar').filter({ hasText: text }).first().waitFor()
const row = id => page.locator('[data-test="riwayat-row"]').filter({ hasText: id })

describe('sales history and returns', () => {
  it('shows a Kasir only own sales, with no edit, return or void', async () => {
    await page.goto(program.origin + '/penjualan')
    await row(kasirSale).waitFor()
    assert.equal(await page.locator('[data-test="riwayat-row"]').count(), 1)
    assert.match(await page.locator('[data-test="riwayat-ringkas"]').textContent(), /• transaksi Anda/)
    assert.equal(await page.locator('[data-test="row-edit"], [data-test="row-retur"], [data-test="row-void"]').count(), 0)
    await row(kasirSale).click()
    await page.locator('[data-test="detail-lines"]').filter({ hasText: 'Teh Celup' }).waitFor()
    assert.equal(await button('Void').count(), 0)
    assert.equal(await button('Edit Transaksi').count(), 0)
    await button('Tutup').click()
  })

  it('lets an Admin void a sale from its row, marked VOID on the page kept', async () => {
    await signInThroughBridge(page)
    await page.goto(program.origin + '/penjualan')
    await row(voidSale).waitFor()
    assert.equal(await page.locator('[data-test="riwayat-row"]').count(), 3)
    await row(voidSale).locator('[data-test="row-void"]').click()
    const ask = dialog(`Void ${voidSale}`)
    await ask.waitFor()
    await ask.getByLabel('Alasan void *').fill('Salah input')
    await ask.getByRole('button', { name: 'Void', exact: true }).click()
    await notice(`${voidSale} di-void: stok & point dikembalikan`)
    await row(voidSale).filter({ hasText: 'VOID' }).waitFor()
    assert.equal(sql(`SELECT status FROM penjualan WHERE id_penjualan = '${voidSale}'`)[0], 'void')
    assert.equal(await row(voidSale).locator('button').count(), 0)
  })

  let noRetur
  it('returns goods of a sale from its row', async () => {
    await row(returSale).locator('[data-test="row-retur"]').click()
    const retur = dialog(`Retur penjualan ${returSale}`)
    await retur.locator('[data-test="retur-baris"]').filter({ hasText: 'Teh Celup' }).waitFor()
    await retur.locator('[data-test="retur-jumlah"] input').fill('7')
    assert.equal(await retur.locator('[data-test="retur-jumlah"] input').inputValue(), '3')
    await retur.locator('[data-test="retur-jumlah"] input').fill('1')
    await retur.getByLabel('Alasan retur *').fill('Kemasan rusak')
    assert.equal((await retur.locator('[data-test="retur-total"]').textContent()).trim(), 'Rp 5.000')
    await retur.getByRole('button', { name: 'Proses retur' }).click()
    await notice('tersimpan: stok kembali')
    noRetur = sql(`SELECT no_retur FROM retur_penjualan WHERE id_penjualan = '${returSale}'`)[0]
    await notice(`Retur ${noRetur} tersimpan: stok kembali`)
    // 100 less 2, 3 and 1 sold, 2 back by the void, 1 back by the return.
    assert.equal(sql(`SELECT stok_dasar FROM data_produk WHERE id_produk = ${idProduk}`)[0], '97')
  })

  it('shows the return on the returns screen and cancels it there', async () => {
    await page.goto(program.origin + '/penjualan/retur')
    const returRow = page.locator('[data-test="retur-row"]').filter({ hasText: noRetur })
    await returRow.waitFor()
    assert.match(await returRow.textContent(), new RegExp(returSale))
    assert.match(await returRow.textContent(), /Kemasan rusak/)
    await returRow.locator('[data-test="retur-lihat"]').click()
    const detail = page.locator('[data-test="retur-detail"]')
    await detail.filter({ hasText: `${noRetur} · ${returSale}` }).waitFor()
    assert.match(await detail.textContent(), /1 PCS/)
    await detail.getByRole('button', { name: 'Tutup' }).click()
    await returRow.locator('[data-test="retur-batal"]').click()
    const ask = dialog(`Batalkan retur ${noRetur}`)
    await ask.waitFor()
    await ask.getByLabel('Alasan void *').fill('Salah catat')
    await ask.getByRole('button', { name: 'Void', exact: true }).click()
    await notice(`Retur ${noRetur} dibatalkan, stok dikembalikan`)
    await returRow.filter({ hasText: 'dibatalkan' }).waitFor()
    assert.match(await returRow.textContent(), /Batal: Salah catat/)
    assert.equal(sql(`SELECT stok_dasar FROM data_produk WHERE id_produk = ${idProduk}`)[0], '96')
  })

  it('sends no request for a period over 366 days', async () => {
    const sent = []
    page.on('request', r => {
      if (r.url().endsWith('/ipc/db_get_retur_paginated')) sent.push(r.url())
    })
    await page.evaluate(() =>
      localStorage.setItem('laporan.retur', JSON.stringify({ preset: 'kustom', dateStart: '2024-01-01', dateEnd: '2025-06-30' })),
    )
    await page.goto(program.origin + '/penjualan/retur')
    await page.getByText('Rentang maksimal 366 hari').waitFor()
    await page.waitForTimeout(500)
    assert.deepEqual(sent, [])
  })

  it('reprints a sale: receipt printer off without a printer, copy mark and stored time on paper', async () => {
    await page.goto(program.origin + '/penjualan')
    await row(returSale).click()
    await button('Cetak ulang').click()
    const nota = page.locator('[data-test="nota-dialog"]')
    await nota.locator('[data-test="nota-area"]').waitFor()
    assert.equal(await nota.locator('[data-test="cetak-usb"]').isDisabled(), true)
    await nota.locator('[data-test="cetak-usb"]').locator('xpath=..').hover()
    await page.getByText('Printer struk belum dikonfigurasi').waitFor()
    await nota.getByRole('button', { name: 'Tutup' }).click()

    // A receipt printer is set; the print request is kept instead of sent on.
    await page.route('**/ipc/db_get_all_settings', async route => {
      const reply = await route.fetch()
      const rows = await reply.json()
      rows[0].printer_struk = 'EPSON-TM'
      await route.fulfill({ response: reply, json: rows })
    })
    const printed = []
    await page.route('**/ipc/print_struk', route => {
      printed.push(route.request().postDataJSON())
      return route.fulfill({ status: 200, contentType: 'application/json', body: '"Struk terkirim"' })
    })
    await button('Cetak ulang').click()
    await nota.locator('[data-test="nota-area"]').waitFor()
    await nota.locator('[data-test="cetak-usb"]').click()
    await notice('Struk dicetak ulang')
    assert.equal(printed.length, 1)
    assert.equal(printed[0].printerName, 'EPSON-TM')
    const stored = sql(`SELECT created_at FROM penjualan WHERE id_penjualan = '${returSale}'`)[0]
    const [, y, m, d, hh, mm] = /^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2})/.exec(stored)
    assert.ok(printed[0].strukText.includes('  *** SALINAN ***'), printed[0].strukText)
    assert.ok(printed[0].strukText.includes(`${d}/${m}/${y} ${hh}.${mm}`), printed[0].strukText)
    assert.ok(printed[0].strukText.includes(returSale))
  })
})
