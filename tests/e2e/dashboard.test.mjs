// The Admin's dashboard in a browser: the figures of today's sales, the
// best seller of the month and the low-stock card as the program answers them.
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import { productMaker, runSql, sessionForTheTests, startSignedIn, until } from './support.mjs'

let session
sessionForTheTests(startSignedIn, s => (session = s))

const text = (page, sel) => page.$$eval(sel, els => els.map(e => e.textContent.replace(/\s+/g, ' ').trim()))

describe('dashboard', () => {
  it('shows the day’s sale, the month’s best seller and low stock', async () => {
    const { page, program } = session
    const { unitId, addProduct } = await productMaker(page)
    await addProduct({
      kode_produk: 'KOPI1',
      nama_produk: 'Kopi Susu',
      satuan: [{ id_satuan: unitId('PCS'), konversi: 1, harga_beli: 3000, harga_jual: 5000, diskon: 0 }],
      stok_awal: 2,
    })
    runSql(
      program,
      `INSERT INTO penjualan (id_penjualan, total_item, total_harga, id_user, status, created_at)
         VALUES ('INV-E2E-1', 3, 15000, 1, 'selesai', datetime('now', 'localtime'));
       INSERT INTO penjualan_detail (id_penjualan, id_produk, id_satuan, harga_jual, jumlah, subtotal, konversi_copy)
         SELECT 'INV-E2E-1', id_produk, ${unitId('PCS')}, 5000, 3, 15000, 1 FROM data_produk WHERE kode_produk = 'KOPI1';
       INSERT INTO sync_metadata (key, value) VALUES ('cfg.stok_minimum', '5')
         ON CONFLICT(key) DO UPDATE SET value = excluded.value;`,
    )
    await page.goto(program.origin + '/dashboards/ecommerce')
    await until(async () => (await text(page, '[data-test="top-row"]')).length === 1, 'the best seller', 20000)
    const values = await text(page, '[data-test="kpi-value"]')
    assert.equal(values[0], 'Rp 15.000')
    assert.equal(values[1], 'Rp 15.000')
    assert.match((await text(page, '[data-test="top-row"]'))[0], /Kopi Susu\s*3/)
    assert.deepEqual(await text(page, '[data-test="stok-menipis-chip"]'), ['1 produk'])
    assert.match((await text(page, '[data-test="sales7-subtitle"]'))[0], /^Rp 15\.000 · 1 transaksi$/)
    if (process.env.ORVEN_SHOT) await page.screenshot({ path: process.env.ORVEN_SHOT, fullPage: true })
  })
})
