// The price history in a browser: an Admin reads a period's buying- and
// selling-price changes with their differences, narrows them by type and by a
// product search; a Kasir lands on the not-authorized screen.
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { KASIR, addKasir, runSql, signInThroughBridge, signOut, startSignedIn, until } from './support.mjs'

let session
let program
let page

const CHANGES = `
INSERT INTO data_produk (id_produk, kode_produk, nama_produk, stok_dasar) VALUES (1, 'GLA-1', 'Gula Pasir', 0), (2, 'KOPI-1', 'Kopi', 0);
INSERT INTO data_produk_satuan (id_produk, id_satuan, konversi, harga_beli, harga_jual) VALUES (1, 1, 1, 9500, 12000), (2, 1, 1, 20000, 25000);
INSERT INTO audit_harga_beli (id_produk, id_satuan, harga_lama, harga_baru, sumber, no_referensi, user_id, created_at) VALUES
  (1, 1, 12000, 9500, 'pembelian', 'PBL/20250302/0001', 1, '2025-03-02 08:00:00'),
  (2, 1, 0, 20000, 'master', NULL, 1, '2025-03-01 09:00:00');
INSERT INTO audit_harga_jual (id_produk, id_satuan, harga_lama, harga_baru, sumber, user_id, created_at) VALUES
  (1, 1, 11000, 12000, 'master', 1, '2025-03-03 10:00:00');
`

const rows = () => page.locator('[data-test="riwayat-row"]')
const texts = async () => (await rows().allInnerTexts()).map(t => t.replace(/\s+/g, ' ').trim())

before(async () => {
  session = await startSignedIn({ viewport: { width: 1440, height: 900 } })
  ;({ program, page } = session)
  runSql(program, CHANGES)
  await addKasir(page)
})
after(async () => {
  await session?.stop()
})

describe('price history', () => {
  it("lists March's changes newest first with their differences", async () => {
    await page.evaluate(() =>
      localStorage.setItem(
        'laporan.riwayat-harga',
        JSON.stringify({ preset: 'kustom', dateStart: '2025-03-01', dateEnd: '2025-03-31' }),
      ),
    )
    await page.goto(program.origin + '/stok/riwayat-harga')
    await page.getByText('Daftar perubahan harga (3)').waitFor({ timeout: 15000 })
    const shown = await texts()
    assert.equal(shown.length, 3)
    assert.match(shown[0], /^2025-03-03 10:00:00 Jual Gula Pasir GLA-1 · PCS Rp 11\.000 Rp 12\.000 \+1\.000 master/)
    assert.match(shown[1], /Beli .* Rp 12\.000 Rp 9\.500 -2\.500 pembelian PBL\/20250302\/0001/)
    assert.match(shown[2], /Kopi KOPI-1 · PCS Rp 0 Rp 20\.000 \+20\.000 master/)
  })

  it('narrows by type and by product', async () => {
    await page.locator('[data-test="jenis"]').click()
    await page.locator('.v-overlay--active .v-list-item').filter({ hasText: 'Harga beli' }).click()
    await page.getByText('Daftar perubahan harga (2)').waitFor()
    await page.getByLabel('Cari produk', { exact: true }).fill('kopi')
    await page.getByText('Daftar perubahan harga (1)').waitFor()
    await until(async () => (await texts()).length === 1 && (await texts())[0].includes('Kopi'), 'the one coffee change')
  })

  it('sends a Kasir to the not-authorized screen', async () => {
    await signOut(page)
    await signInThroughBridge(page, KASIR)
    await page.goto(program.origin + '/stok/riwayat-harga')
    await page.waitForFunction(() => window.location.pathname === '/not-authorized')
  })
})
