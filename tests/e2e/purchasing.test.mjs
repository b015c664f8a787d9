// Purchasing and credit in a browser: an Admin posts 2 BOX of 12 as a full
// debt with a due date, pays part of it under "Hutang Supplier", cancels that
// payment, edits the purchase (its stored paid amount and due date kept) and
// voids it; a second credit purchase paid in full there reads "Lunas" on the
// purchase list; a Kasir neither sees nor opens these screens.
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import {
  KASIR,
  addKasir,
  callAsSignedIn,
  chooseItem,
  runSql,
  signInThroughBridge,
  signedInId,
  startSignedIn,
  until,
} from './support.mjs'

let session
let program
let page

const DUE = '2030-06-30'
const DUE_TYPED = '30/06/2030'

const bridge = (name, args) => callAsSignedIn(page, name, args)

// Products have no command of their own yet; the test writes one into the
// program's database as the product screen will.
function addProductRow(sql) {
  runSql(program, sql)
}

before(async () => {
  session = await startSignedIn({ viewport: { width: 1440, height: 900 } })
  ;({ program, page } = session)
  const actorId = await signedInId(page)
  await bridge('db_create_supplier', { actorId, data: { nama: 'PT Sumber Rejeki', alamat: null, telepon: '0812345' } })
  // The shop starts with a few units of its own; BOX is among them.
  const box = (await bridge('db_get_satuan_all', { search: 'BOX' })).find(u => u.nama_satuan === 'BOX').id_satuan
  addProductRow(
    "INSERT INTO data_produk (id_produk, kode_produk, nama_produk, stok_dasar) VALUES (1, '8991001', 'Mie Goreng', 0);" +
      "INSERT INTO data_produk_satuan (id_produk, id_satuan, harga_beli, harga_jual, konversi) VALUES (1, 1, 2000, 2500, 1);" +
      `INSERT INTO data_produk_satuan (id_produk, id_satuan, harga_beli, harga_jual, konversi) VALUES (1, ${box}, 24000, 29000, 12);`,
  )
  await addKasir(page)
})
after(async () => {
  await session?.stop()
})

const button = name => page.getByRole('button', { name, exact: true })
const dialog = text => page.locator('.v-overlay--active .v-card').filter({ hasText: text })
const notice = text => page.locator('.v-snackbar').filter({ hasText: text }).first().waitFor()
const waitForPath = path => page.waitForFunction(want => window.location.pathname === want, path)
const listRow = () => page.locator('[data-test="pembelian-row"]:visible').first()
const MENU_PATHS = ['/pembelian', '/pembelian/formpembelian', '/keuangan/hutang', '/keuangan/piutang']
const menuLinks = () => Promise.all(MENU_PATHS.map(p => page.locator(`.nav-items a[href="${p}"]`).count()))

async function pick(fieldLabel, text, suggestion) {
  const input = page.getByLabel(fieldLabel, { exact: true }).first()
  await input.click()
  await input.pressSequentially(text, { delay: 30 })
  await page.locator('[data-test="suggestion"]').filter({ hasText: suggestion }).first().click()
}

let idPembelian

describe('purchasing and credit', () => {
  it('posts 2 BOX of 12 as a full debt with its due date', async () => {
    await page.goto(program.origin + '/pembelian/formpembelian')
    await page.getByText('Pembelian Baru').waitFor()
    await page.locator('.nav-items a[href="/pembelian"]').first().waitFor({ state: 'attached' })
    assert.deepEqual(await menuLinks(), [1, 1, 1, 1])
    const number = page.locator('input[placeholder="PBL/YYYYMMDD/XXXX"]')
    await until(async () => /^PBL\/\d{8}\/0001$/.test(await number.inputValue()), 'the proposed number')
    await pick('Supplier', 'sumber', 'PT Sumber Rejeki')
    await pick('Produk', 'mie', 'Mie Goreng')
    await chooseItem(page, page.locator('.v-select').filter({ hasText: 'Satuan' }), 'BOX (isi: 12)')
    await page.getByLabel('Qty', { exact: true }).fill('2')
    assert.equal(await page.getByLabel('Harga Beli', { exact: true }).inputValue(), '24.000')
    await button('Tambah ke Daftar').click()
    await page.locator('[data-test="line-row"]').filter({ hasText: 'Mie Goreng' }).waitFor()
    assert.equal((await page.locator('[data-test="form-total"]').textContent()).trim(), 'Rp 48.000')

    await button('Selesai & Simpan').click()
    const pay = dialog('Konfirmasi Pembayaran')
    await pay.waitFor()
    await pay.locator('.v-chip').filter({ hasText: 'Hutang penuh' }).click()
    // An empty due date reads empty; it is typed as the page writes dates.
    assert.equal(await pay.getByLabel('Jatuh tempo', { exact: true }).inputValue(), '')
    await pay.getByLabel('Jatuh tempo', { exact: true }).fill(DUE_TYPED)
    await pay.getByRole('button', { name: 'Selesai', exact: true }).click()
    await notice('Pembelian berhasil disimpan')
    await waitForPath('/pembelian')
    await listRow().waitFor()
    assert.match(await listRow().textContent(), /Rp 48\.000/)
    const page1 = await bridge('db_get_pembelian_paginated', {
      page: 1, limit: 10, dateStart: '2000-01-01', dateEnd: '2100-01-01', sortDir: 'desc', search: '', status: null,
    })
    idPembelian = page1.data[0].id_pembelian
    assert.deepEqual(await bridge('db_get_product_stok', { idProduk: 1 }), { id_produk: 1, stok_dasar: 24 })
  })

  it('pays part of the debt under "Hutang Supplier" and cancels that payment', async () => {
    await page.goto(program.origin + '/keuangan/hutang')
    await page.getByText('Tagihan dari pembelian yang belum lunas ke supplier').waitFor()
    const row = page.locator('[data-test="tagihan-table"] tbody tr').filter({ hasText: 'PT Sumber Rejeki' })
    await row.waitFor()
    assert.match(await row.textContent(), new RegExp(DUE))
    await row.getByRole('button', { name: 'Bayar' }).click()
    const detail = page.locator('[data-test="tagihan-detail"]')
    await detail.waitFor()
    await detail.getByLabel('Jumlah bayar', { exact: true }).fill('10000')
    await detail.getByLabel('Catatan', { exact: true }).fill('transfer  pertama')
    await detail.getByRole('button', { name: 'Catat bayar' }).click()
    await notice('Pembayaran dicatat')
    await until(async () => (await detail.locator('[data-test="detail-sisa"]').textContent()).includes('38.000'), 'sisa 38.000')
    await detail.locator('[data-test="cicilan-row"]').filter({ hasText: 'transfer pertama' }).waitFor()

    await detail.locator('[data-test="cicilan-row"] button[title="Batalkan pembayaran"]').click()
    const ask = dialog('Batalkan pembayaran?')
    await ask.waitFor()
    await ask.getByLabel('Alasan void *').fill('salah transfer')
    await ask.getByRole('button', { name: 'Void', exact: true }).click()
    await notice('Pembayaran dibatalkan')
    await until(async () => (await detail.locator('[data-test="detail-sisa"]').textContent()).includes('48.000'), 'sisa 48.000')
    await detail.getByText('Batal: salah transfer').waitFor()
    await detail.getByRole('button', { name: 'Tutup' }).click()
  })

  it('edits the purchase keeping its stored paid amount and due date', async () => {
    await page.goto(program.origin + '/pembelian')
    await listRow().waitFor()
    await listRow().locator('a[title="Edit"], button[title="Edit"]').click()
    await waitForPath(`/pembelian/edit/${idPembelian}`)
    await page.getByText('Edit Pembelian').waitFor()
    await page.locator('[data-test="line-row"]').filter({ hasText: 'Mie Goreng' }).waitFor()
    await button('Update').click()
    const pay = dialog('Konfirmasi Pembayaran')
    await pay.waitFor()
    assert.equal(await pay.getByLabel('Bayar *', { exact: true }).inputValue(), '0')
    assert.equal(await pay.getByLabel('Jatuh tempo', { exact: true }).inputValue(), DUE_TYPED)
    await pay.getByRole('button', { name: 'Update Pembelian' }).click()
    await notice('Pembelian berhasil diupdate')
    await waitForPath('/pembelian')
    const stored = await bridge('db_get_pembelian_detail', { idPembelian })
    assert.deepEqual([stored.diskon, stored.bayar, stored.jatuh_tempo], [0, 0, DUE])
    const bill = await bridge('db_get_tagihan_detail', { actorId: await signedInId(page), jenis: 'hutang', idRef: String(idPembelian) })
    assert.equal(bill.header.sisa, 48000)
  })

  it('voids the purchase and takes its goods out again', async () => {
    await page.goto(program.origin + '/pembelian')
    await listRow().waitFor()
    await listRow().locator('button[title="Void"]').click()
    const ask = dialog('Void pembelian')
    await ask.waitFor()
    await ask.getByLabel('Alasan void *').fill('barang dikembalikan')
    await ask.getByRole('button', { name: 'Void', exact: true }).click()
    await notice('di-void')
    await until(async () => (await listRow().textContent()).includes('VOID'), 'the VOID chip')
    assert.deepEqual(await bridge('db_get_product_stok', { idProduk: 1 }), { id_produk: 1, stok_dasar: 0 })
  })

  it('reads a credit purchase paid in full under "Hutang Supplier" as "Lunas" in the purchase list and detail', async () => {
    const actorId = await signedInId(page)
    const [supplier] = await bridge('db_search_supplier', { search: 'Sumber' })
    const noFaktur = 'PBL/LUNAS/0001'
    const line = { id_produk: 1, nama_produk: 'Mie Goreng', id_satuan: 1, nama_satuan: 'PCS', konversi: 1, qty: 12, harga_beli: 2000, harga_jual: 2500, subtotal: 24000, id_produk_satuan: null }
    await bridge('db_insert_pembelian', { actorId, idSupplier: supplier.id_supplier, noFaktur, diskon: 0, bayar: 4000, jatuhTempo: DUE, items: [line] })

    await page.goto(program.origin + '/keuangan/hutang')
    const bill = page.locator('[data-test="tagihan-table"] tbody tr').filter({ hasText: 'PT Sumber Rejeki' })
    await bill.getByRole('button', { name: 'Bayar' }).click()
    const detail = page.locator('[data-test="tagihan-detail"]')
    await detail.getByLabel('Jumlah bayar', { exact: true }).fill('20000')
    await detail.getByRole('button', { name: 'Catat bayar' }).click()
    await notice('Pembayaran dicatat')
    await until(async () => (await detail.locator('[data-test="detail-sisa"]').textContent()).trim() === 'Rp 0', 'sisa Rp 0')
    await detail.getByRole('button', { name: 'Tutup' }).click()

    await page.goto(program.origin + '/pembelian')
    const row = page.locator('[data-test="pembelian-row"]:visible').filter({ hasText: noFaktur })
    await row.waitFor()
    const cells = await row.locator('.pembelian-list__cell--money').allTextContents()
    assert.deepEqual(cells.map(c => c.trim()), ['Rp 24.000', '—', 'Rp 4.000', 'Lunas'])
    await row.getByText(noFaktur).click()
    const shown = page.locator('[data-test="pembelian-detail"]')
    await shown.waitFor()
    await shown.locator('.v-chip').filter({ hasText: /^\s*Lunas\s*$/ }).waitFor()
    assert.equal(await shown.getByText('Belum Lunas').count(), 0)
    const sisa = shown.locator('.v-col').filter({ has: page.getByText('Sisa', { exact: true }) })
    assert.equal((await sisa.textContent()).replace(/\s+/g, ''), 'SisaLunas')
    await shown.getByRole('button', { name: 'Tutup' }).click()
  })

  it('keeps a Kasir out of the purchase and credit screens', async () => {
    await signInThroughBridge(page, KASIR)
    await page.goto(program.origin + '/penjualan/cek-harga')
    await page.locator('.nav-items a[href="/penjualan/cek-harga"]').first().waitFor({ state: 'attached' })
    assert.deepEqual(await menuLinks(), [0, 0, 0, 0])
    for (const path of ['/pembelian', '/pembelian/formpembelian', '/pembelian/tambah', `/pembelian/edit/${idPembelian}`, '/keuangan/hutang', '/keuangan/piutang']) {
      await page.goto(program.origin + path)
      await waitForPath('/not-authorized')
    }
  })
})
