// The accounting screen in a browser on a few February records: the journal's
// figures, the trial balance's equal page totals and the balance sheet's two
// equal sides; a Kasir lands on the not-authorized screen.
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { KASIR, addKasir, runSql, signInThroughBridge, signOut, startSignedIn } from './support.mjs'

let session
let program
let page

// A cash sale with its cost, its partial return and a rent expense, entered
// by the Admin of the first-run setup (id 1).
const RECORDS = `
INSERT INTO data_produk (id_produk, id_kategori, kode_produk, nama_produk, stok_dasar) VALUES (1, NULL, 'P1', 'Kopi', 10);
INSERT INTO data_produk_satuan (id_produk, id_satuan, konversi, harga_beli, harga_jual) VALUES (1, 1, 1, 3000, 5000);
INSERT INTO penjualan (id_penjualan, total_item, total_harga, potongan_point, id_user, status, created_at, updated_at) VALUES
  ('INV-20250203-0001', 2, 9500, 500, 1, 'selesai', '2025-02-03 10:00:00', '2025-02-03 10:00:00');
INSERT INTO penjualan_detail (id_penjualan, id_produk, id_satuan, harga_jual, jumlah, subtotal, konversi_copy,
                              harga_beli_copy, hpp_fifo, is_bonus) VALUES
  ('INV-20250203-0001', 1, 1, 5000, 2, 10000, 1, 3000, 5000, 0);
INSERT INTO retur_penjualan (id_retur, no_retur, id_penjualan, total_refund, total_hpp, total_hpp_fifo, id_user,
                             status, created_at) VALUES
  (1, 'RTR-20250215-0001', 'INV-20250203-0001', 5000, 3000, 3000, 1, 'selesai', '2025-02-15 11:00:00');
INSERT INTO pengeluaran (deskripsi, nominal, tanggal, kategori, id_user, status, created_at, updated_at) VALUES
  ('Sewa kios', 1000, '2025-02-20', 'Sewa', 1, 'aktif', '2025-02-20 09:00:00', '2025-02-20 09:00:00');
`

const card = label =>
  page.locator('[data-test="kpi-card"]').filter({ has: page.getByText(label, { exact: true }) }).locator('[data-test="kpi-value"]')

before(async () => {
  session = await startSignedIn({ viewport: { width: 1440, height: 900 } })
  ;({ program, page } = session)
  runSql(program, RECORDS)
  await addKasir(page)
  await page.evaluate(
    f => localStorage.setItem('laporan.akuntansi', JSON.stringify(f)),
    { preset: 'kustom', dateStart: '2025-02-01', dateEnd: '2025-02-28' },
  )
})
after(async () => {
  await session?.stop()
})

describe('accounting screen', () => {
  it("shows February's journal, trial balance and balance sheet", async () => {
    await page.goto(program.origin + '/keuangan/akuntansi')
    await card('Baris jurnal').waitFor({ timeout: 15000 })
    assert.equal((await card('Baris jurnal').textContent()).trim(), '10')
    assert.equal((await card('Total debit').textContent()).trim(), 'Rp 23.500')
    assert.equal((await card('Total kredit').textContent()).trim(), 'Rp 23.500')

    await page.locator('[data-test="tab-saldo"]').click()
    const total = page.locator('[data-test="saldo-total"] td')
    await total.first().waitFor()
    assert.equal((await total.nth(1).textContent()).trim(), (await total.nth(2).textContent()).trim())

    await page.locator('[data-test="tab-neraca"]').click()
    await page.locator('[data-test="total-aset"]').waitFor()
    assert.equal((await page.locator('[data-test="total-aset"]').textContent()).trim(), 'Rp 1.500')
    assert.equal((await page.locator('[data-test="total-pasiva"]').textContent()).trim(), 'Rp 1.500')
  })

  it('a Kasir lands on the not-authorized screen', async () => {
    await signOut(page)
    await signInThroughBridge(page, KASIR)
    await page.goto(program.origin + '/keuangan/akuntansi')
    await page.waitForFunction(() => window.location.pathname === '/not-authorized')
  })
})
