// The sale-line detail, gross-profit, profit-and-loss and expense screens in a
// browser on February's sales of two products, one sold below cost: the
// detail's mode switch resorting groups by profit from page 1, the gross
// profit closed by the point discount, the stock-loss row following its
// switch, a voided expense dimmed without actions; a Kasir reaches none.
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { KASIR, addKasir, callAsSignedIn, runSql, signInThroughBridge, signOut, signedInId, startSignedIn, until } from './support.mjs'

let session
let program
let page

// 26 single cups of coffee on 26 days, and one sale of two teas below cost
// that took 500 of points; all entered by the Admin of the first-run setup.
function februarySales() {
  const sales = []
  const lines = []
  for (let day = 1; day <= 26; day++) {
    const id = `INV-202502${String(day).padStart(2, '0')}-0001`
    const at = `2025-02-${String(day).padStart(2, '0')} 10:00:00`
    sales.push(`('${id}', 1, 5000, 0, 1, 'selesai', '${at}', '${at}')`)
    lines.push(`('${id}', 1, 1, 5000, 1, 5000, 1, 3000, 3000, 0)`)
  }
  sales.push(`('INV-20250227-0001', 2, 6500, 500, 1, 'selesai', '2025-02-27 10:00:00', '2025-02-27 10:00:00')`)
  lines.push(`('INV-20250227-0001', 2, 1, 3500, 2, 7000, 1, 4000, 8000, 0)`)
  return `
INSERT INTO data_produk (id_produk, id_kategori, kode_produk, nama_produk, stok_dasar) VALUES (1, NULL, 'P1', 'Kopi', 10), (2, NULL, 'P2', 'Teh', 10);
INSERT INTO data_produk_satuan (id_produk, id_satuan, konversi, harga_beli, harga_jual) VALUES (1, 1, 1, 3000, 5000), (2, 1, 1, 4000, 3500);
INSERT INTO penjualan (id_penjualan, total_item, total_harga, potongan_point, id_user, status, created_at, updated_at) VALUES
  ${sales.join(',\n  ')};
INSERT INTO penjualan_detail (id_penjualan, id_produk, id_satuan, harga_jual, jumlah, subtotal, konversi_copy,
                              harga_beli_copy, hpp_fifo, is_bonus) VALUES
  ${lines.join(',\n  ')};
`
}

const FEBRUARY = { preset: 'kustom', dateStart: '2025-02-01', dateEnd: '2025-02-28', status: 'selesai' }

async function openScreen(path, name, filter = FEBRUARY) {
  await page.evaluate(([key, f]) => localStorage.setItem(key, JSON.stringify(f)), [`laporan.${name}`, filter])
  await page.goto(program.origin + path)
}

const cellsOf = async rows => (await rows.first().locator('td').allTextContents()).map(t => t.trim())
const firstCells = locator => locator.evaluateAll(rows => rows.map(r => r.querySelector('td').textContent.trim()))

before(async () => {
  session = await startSignedIn({ viewport: { width: 1440, height: 900 } })
  ;({ program, page } = session)
  runSql(program, februarySales())
  await addKasir(page)
  const actorId = await signedInId(page)
  await callAsSignedIn(page, 'db_create_biaya', {
    actorId,
    data: { tanggal: '2025-02-05', kategori: 'Listrik', keterangan: 'PLN Februari', jumlah: 200000 },
  })
  const salah = await callAsSignedIn(page, 'db_create_biaya', {
    actorId,
    data: { tanggal: '2025-02-06', kategori: 'Sewa', keterangan: 'Ruko dobel', jumlah: 300000 },
  })
  await callAsSignedIn(page, 'db_void_biaya', { actorId, id: salah, alasan: 'Tercatat dua kali' })
})
after(async () => {
  await session?.stop()
})

describe('profit report screens', () => {
  it('switches the detail from page 2 of the lines to the products by profit from page 1', async () => {
    await openScreen('/laporan/penjualan-detail', 'penjualan-detail')
    const lines = page.locator('[data-test="baris-row"]')
    await until(async () => (await lines.count()) === 25, 'a page of 25 lines')
    assert.deepEqual((await cellsOf(lines)).slice(0, 2), ['2025-02-27 10:00:00', 'INV-20250227-0001'])
    await page.locator('[data-test="pager"] button').filter({ hasText: /^2$/ }).click()
    await until(async () => (await lines.count()) === 2, 'the two lines of page 2')

    await page.locator('[data-test="mode-produk"]').click()
    const groups = page.locator('[data-test="grup-row"]')
    await until(async () => (await groups.count()) === 2, 'two products')
    assert.deepEqual(await firstCells(groups), ['P1 — Kopi', 'P2 — Teh'])
    assert.equal(await page.locator('[data-test="pager"]').count(), 0)
    assert.deepEqual((await groups.nth(1).locator('td').allTextContents()).map(t => t.trim()).slice(5, 6), ['Rp -1.000'])

    await page.locator('[data-test="arah"]').click()
    await until(async () => (await firstCells(groups))[0] === 'P2 — Teh', 'the losing product first')
  })

  it('closes the gross profit with the point discount as a minus', async () => {
    await openScreen('/laporan/laba-kotor', 'laba-kotor')
    const point = page.locator('[data-test="footer-point"]')
    await point.waitFor()
    assert.equal((await point.textContent()).trim(), 'Rp -500')
    // Coffee 26 x 2,000, tea -1,000, less the points.
    assert.equal((await page.locator('[data-test="footer-laba-kotor"]').textContent()).trim(), 'Rp 50.500')
    await page.getByText('1 baris merugi.').waitFor()
  })

  it('shows the stock-loss row only while its switch is on', async () => {
    await openScreen('/laporan/laba-rugi', 'laba-rugi')
    const labels = () => page.locator('[data-test="statement-row"] td:first-child').allTextContents()
    await page.getByText('LABA BERSIH', { exact: true }).waitFor()
    assert.ok((await labels()).includes('Listrik'))
    assert.ok(!(await labels()).includes('Sewa'))
    const row = '(\u2212) Kerugian Stok (perkiraan)'
    assert.ok(!(await labels()).includes(row))
    await page.locator('[data-test="kerugian-stok"] input').click()
    await until(async () => (await labels()).includes(row), 'the stock-loss row')
    await page.locator('[data-test="kerugian-stok"] input').click()
    await until(async () => !(await labels()).includes(row), 'no stock-loss row')
  })

  it('dims a voided expense with its reason and no actions', async () => {
    await openScreen('/laporan/biaya', 'biaya', { ...FEBRUARY, status: 'semua' })
    const rows = page.locator('[data-test="biaya-row"]')
    await until(async () => (await rows.count()) === 2, 'both expenses')
    assert.equal((await page.locator('[data-test="biaya-total"]').textContent()).replace(/\s+/g, ' ').trim(), 'Total biaya aktif: Rp 200.000 (2 data)')
    const voided = rows.filter({ hasText: 'Ruko dobel' })
    assert.match(await voided.getAttribute('class'), /text-disabled/)
    assert.equal(await voided.locator('button').count(), 0)
    assert.equal((await voided.locator('[data-test="void-reason"]').textContent()).trim(), 'Void: Tercatat dua kali')
    assert.equal(await rows.filter({ hasText: 'PLN Februari' }).locator('button').count(), 2)
  })

  it('sends a Kasir to the not-authorized screen from each of them', async () => {
    await signOut(page)
    await signInThroughBridge(page, KASIR)
    for (const path of ['/laporan/penjualan-detail', '/laporan/laba-kotor', '/laporan/laba-rugi', '/laporan/biaya']) {
      await page.goto(program.origin + path)
      await page.waitForFunction(() => window.location.pathname === '/not-authorized')
    }
  })
})
