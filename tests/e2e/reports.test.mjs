// The sales report in a browser on the report fixture's sales: February's
// figures and its 28 daily bars, a sale's detail with its lines, a longer
// period charted by month, the export through the in-page save dialog (into a
// folder picked by clicking, by a bare name into the folder shown, by a full
// path, and a cancelled one sending nothing); a Kasir lands on the
// not-authorized screen.
import assert from 'node:assert/strict'
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, before, describe, it } from 'node:test'
import { KASIR, addKasir, runSql, signInThroughBridge, signOut, startSignedIn, until } from './support.mjs'

let session
let program
let page
let folder

// The fixture's sales, written as the cashier stores them; the Admin of the
// first-run setup (id 1) entered them.
const SALES = `
INSERT INTO data_produk (id_produk, id_kategori, kode_produk, nama_produk, stok_dasar) VALUES (1, NULL, 'P1', 'Kopi', 10);
INSERT INTO data_produk_satuan (id_produk, id_satuan, konversi, harga_beli, harga_jual) VALUES (1, 1, 1, 3000, 5000);
INSERT INTO penjualan (id_penjualan, total_item, total_harga, potongan_point, id_user, status, created_at, updated_at) VALUES
  ('INV-20250203-0001', 2, 9500, 500, 1, 'selesai', '2025-02-03 10:00:00', '2025-02-03 10:00:00'),
  ('INV-20250210-0001', 1, 5000, 0, 1, 'void', '2025-02-10 09:00:00', '2025-02-10 09:00:00'),
  ('INV-20250303-0001', 2, 42000, 0, 1, 'selesai', '2025-03-03 09:00:00', '2025-03-20 08:00:00');
INSERT INTO penjualan_detail (id_penjualan, id_produk, id_satuan, harga_jual, jumlah, subtotal, konversi_copy,
                              harga_beli_copy, hpp_fifo, is_bonus) VALUES
  ('INV-20250203-0001', 1, 1, 5000, 2, 10000, 1, 3000, 5000, 0),
  ('INV-20250210-0001', 1, 1, 5000, 1, 5000, 1, 3000, 3000, 0),
  ('INV-20250303-0001', 1, 1, 42000, 1, 42000, 1, 3000, 25000, 0);
INSERT INTO retur_penjualan (id_retur, no_retur, id_penjualan, total_refund, total_hpp, total_hpp_fifo, id_user,
                             status, created_at) VALUES
  (1, 'RTR-20250215-0001', 'INV-20250203-0001', 5000, 3000, 3000, 1, 'selesai', '2025-02-15 11:00:00');
`

// The February export: the one sale of the period that counts.
const FEBRUARY_CSV = Buffer.from(
  '\ufeffWaktu;No Transaksi;Kasir;Member;Item;Penjualan Kotor;Diskon Promo;Potongan Point;Penjualan Bersih;Status\r\n' +
    '2025-02-03 10:00:00;INV-20250203-0001;Admin Uji;;2;10000;0;500;9500;selesai\r\n',
).toString('latin1')

async function openReport(dateStart, dateEnd) {
  await page.evaluate(
    f => localStorage.setItem('laporan.penjualan', JSON.stringify(f)),
    { preset: 'kustom', dateStart, dateEnd, status: 'selesai' },
  )
  await page.goto(program.origin + '/laporan/penjualan')
  await page.getByText('Daftar transaksi').first().waitFor()
}

const card = label =>
  page.locator('[data-test="kpi-card"]').filter({ has: page.getByText(label, { exact: true }) }).locator('[data-test="kpi-value"]')
const bars = () => page.locator('[data-test="laporan-chart"] .apexcharts-bar-area')
const notice = text => page.locator('.v-snackbar').filter({ hasText: text }).first().waitFor()

before(async () => {
  folder = mkdtempSync(join(tmpdir(), 'orven-laporan-'))
  session = await startSignedIn({ viewport: { width: 1440, height: 900 } })
  ;({ program, page } = session)
  runSql(program, SALES)
  await addKasir(page)
})
after(async () => {
  await session?.stop()
  if (folder) rmSync(folder, { recursive: true, force: true })
})

describe('sales report', () => {
  it("shows February's figures with a bar for every day", async () => {
    await openReport('2025-02-01', '2025-02-28')
    await card('Penjualan bersih').waitFor({ timeout: 15000 })
    assert.equal((await card('Penjualan bersih').textContent()).trim(), 'Rp 4.500')
    assert.equal((await card('Transaksi void').textContent()).trim(), '1 (Rp 5.000)')
    await until(async () => (await bars().count()) === 28, '28 daily bars')
    await page.getByText('Penjualan bersih per hari').waitFor()
    await page.locator('[data-test="transaksi-row"]').filter({ hasText: 'INV-20250203-0001' }).waitFor()
  })

  it("opens a sale's detail with its lines", async () => {
    await openReport('2025-02-01', '2025-02-28')
    await page.locator('[data-test="transaksi-row"]').filter({ hasText: 'INV-20250203-0001' }).click()
    const detail = page.locator('[data-test="detail-dialog"]')
    await detail.locator('[data-test="detail-item"]').first().waitFor()
    assert.equal(await detail.locator('[data-test="detail-item"]').count(), 1)
    const cells = (await detail.locator('[data-test="detail-item"] td').allTextContents()).map(t => t.trim())
    assert.deepEqual(cells, ['Kopi', 'PCS', '2', 'Rp 5.000', 'Rp 10.000'])
    assert.match(await detail.locator('[data-test="detail-subtitle"]').textContent(), /Umum/)
    await page.keyboard.press('Escape')
    await detail.waitFor({ state: 'detached' })
  })

  it('charts 63 days by month', async () => {
    await openReport('2025-01-01', '2025-03-04')
    await page.getByText('Penjualan bersih per bulan').waitFor()
    await until(async () => (await bars().count()) === 3, 'three monthly bars')
  })

  it('exports through the in-page save dialog into a folder picked by clicking; a cancelled dialog sends nothing', async () => {
    // The dialog opens in the Documents folder of the program's home.
    const documents = join(program.home, 'Documents')
    mkdirSync(join(documents, 'Laporan'), { recursive: true })
    mkdirSync(join(documents, '.tersembunyi'))
    writeFileSync(join(documents, 'catatan.txt'), 'bukan laporan')
    await openReport('2025-02-01', '2025-02-28')
    const exports = []
    page.on('request', r => {
      if (r.url().endsWith('/ipc/db_export_laporan_csv')) exports.push(r)
    })
    const dialog = page.locator('[data-orven-path-dialog="save"]')
    const shownFolder = dialog.locator('[data-orven-path-folder]')
    const entries = dialog.locator('[data-orven-path-entry]')
    await page.locator('[data-test="export-csv"]').click()
    await dialog.waitFor()
    assert.equal(await dialog.locator('input').inputValue(), 'laporan-penjualan-2025-02-01_2025-02-28.csv')
    await until(async () => (await shownFolder.textContent()) === documents, 'the Documents folder shown')
    assert.deepEqual(await entries.allTextContents(), ['Laporan/'])
    await dialog.getByRole('button', { name: 'Batal' }).click()
    await dialog.waitFor({ state: 'detached' })
    await page.waitForTimeout(300)
    assert.equal(exports.length, 0)

    await page.locator('[data-test="export-csv"]').click()
    await until(async () => (await entries.allTextContents()).includes('Laporan/'), 'the folders listed')
    await entries.filter({ hasText: 'Laporan/' }).click()
    await until(async () => (await shownFolder.textContent()) === join(documents, 'Laporan'), 'the picked folder shown')
    await dialog.getByRole('button', { name: 'Simpan' }).click()
    const path = join(documents, 'Laporan', 'laporan-penjualan-2025-02-01_2025-02-28.csv')
    await notice(`1 baris diekspor ke ${path}`)
    assert.equal(exports.length, 1)
    assert.equal(readFileSync(path, 'latin1'), FEBRUARY_CSV)
  })

  it('saves a bare typed name in the folder shown', async () => {
    await openReport('2025-02-01', '2025-02-28')
    const dialog = page.locator('[data-orven-path-dialog="save"]')
    await page.locator('[data-test="export-csv"]').click()
    const documents = join(program.home, 'Documents')
    await until(async () => (await dialog.locator('[data-orven-path-folder]').textContent()) === documents, 'Documents shown')
    await dialog.locator('input').fill('februari.csv')
    await dialog.getByRole('button', { name: 'Simpan' }).click()
    const path = join(documents, 'februari.csv')
    await notice(`1 baris diekspor ke ${path}`)
    assert.equal(readFileSync(path, 'latin1'), FEBRUARY_CSV)
  })

  it('types a full path, and refuses one in the data folder with its message', async () => {
    await openReport('2025-02-01', '2025-02-28')
    const dialog = page.locator('[data-orven-path-dialog="save"]')
    const path = join(folder, 'februari.csv')
    await page.locator('[data-test="export-csv"]').click()
    await dialog.locator('input').fill(path)
    await dialog.getByRole('button', { name: 'Simpan' }).click()
    await notice(`1 baris diekspor ke ${path}`)
    assert.equal(readFileSync(path, 'latin1'), FEBRUARY_CSV)

    await page.locator('[data-test="export-csv"]').click()
    await dialog.locator('input').fill(join(program.dataDir, 'februari.csv'))
    await dialog.getByRole('button', { name: 'Simpan' }).click()
    await notice('Tidak dapat menulis ke folder data aplikasi')
    assert.equal(existsSync(join(program.dataDir, 'februari.csv')), false)
  })

  it('sends a Kasir to the not-authorized screen', async () => {
    await signOut(page)
    await signInThroughBridge(page, KASIR)
    await page.goto(program.origin + '/laporan/penjualan')
    await page.waitForFunction(() => window.location.pathname === '/not-authorized')
  })
})
