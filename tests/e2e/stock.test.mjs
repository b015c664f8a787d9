// The stock pages in a browser: an Admin counts stock over two list pages and
// gets the count report, a failed count keeps what was typed, the movement
// log refuses an over-long range without asking and reloads after an
// adjustment, and the FIFO page switches the cost method, checks, rebuilds and
// shows a product's layers; a Kasir reaches none of these pages.
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import {
  KASIR,
  addKasir,
  callAsSignedIn,
  runSql,
  signInThroughBridge,
  signOut,
  signedInId,
  startSignedIn,
  until,
} from './support.mjs'

let session
let program
let page

// 55 products "Produk 01".."Produk 55" with 10 PCS each, their opening stock
// movements and (after the resync below) their layers.
const SHOP = `
WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 55)
INSERT INTO data_produk (id_produk, kode_produk, nama_produk, stok_dasar) SELECT x, printf('PRD-%02d', x), printf('Produk %02d', x), 10 FROM n;
INSERT INTO data_produk_satuan (id_produk, id_satuan, konversi, harga_beli, harga_jual) SELECT id_produk, 1, 1, 1000, 1500 FROM data_produk;
INSERT INTO stok_masuk (id_produk, id_satuan, qty, sumber, no_referensi, tanggal) SELECT id_produk, 1, 10, 'stok_awal', NULL, '2025-01-01 08:00:00' FROM data_produk;
`

const sql = text => runSql(program, text)
const notice = text => page.locator('.v-snackbar').filter({ hasText: text }).waitFor()
const stokRow = name => page.locator('[data-test="stok-row"]').filter({ hasText: name })
const counter = () => page.locator('[data-test="counter"]').innerText()

before(async () => {
  session = await startSignedIn({ viewport: { width: 1440, height: 900 } })
  ;({ program, page } = session)
  sql(SHOP)
  const actorId = await signedInId(page)
  await callAsSignedIn(page, 'db_fifo_selaraskan', { actorId })
  await addKasir(page)
})
after(async () => {
  await session?.stop()
})

describe('stock count', () => {
  it('posts counts from two pages once and shows the report card', async () => {
    await page.goto(program.origin + '/stok/opname')
    await stokRow('Produk 01').waitFor({ timeout: 15000 })
    await stokRow('Produk 01').locator('input').fill('7')
    await page.locator('.v-pagination__item').filter({ hasText: /^\s*2\s*$/ }).locator('button').click()
    await stokRow('Produk 55').waitFor()
    await stokRow('Produk 55').locator('input').fill('12')
    await stokRow('Produk 54').locator('input').fill('10')
    await until(async () => (await counter()).includes('3 dihitung · 2 selisih'), 'the counter')
    await page.locator('[data-test="posting-opname"]').click()
    await page.getByText('produk dihitung,').waitFor()
    await page.locator('[data-test="posting"]').click()

    const card = page.locator('[data-test="berita-acara"]')
    await card.getByText('Berita Acara Stok Opname').waitFor()
    const ref = await card.locator('[data-test="no-referensi"]').innerText()
    assert.match(ref, /^OPN-\d{8}-0001$/)
    const rows = (await card.locator('[data-test="report-row"]').allInnerTexts()).map(t => t.replace(/\s+/g, ' ').trim())
    assert.deepEqual(rows, ['PRD-01 Produk 01 10 7 -3', 'PRD-55 Produk 55 10 12 +2'])
    await card.getByText('1 produk dihitung dan sesuai.').waitFor()
    await notice(`Opname ${ref} diposting (2 produk disesuaikan)`)
    assert.match(await counter(), /0 dihitung · 0 selisih/)

    const log = await callAsSignedIn(page, 'db_mutasi_stok', {
      actorId: await signedInId(page),
      dateStart: '2000-01-01',
      dateEnd: '2999-12-31',
      search: null,
      arah: null,
      sumber: 'opname',
      page: 1,
      limit: 30,
    })
    assert.equal(log.total, 2)
    assert.ok(log.data.every(r => r.no_referensi === ref))
  })

  it('keeps the counts and the note when the posting fails', async () => {
    await page.goto(program.origin + '/stok/opname')
    await stokRow('Produk 02').waitFor({ timeout: 15000 })
    await stokRow('Produk 02').locator('input').fill('3')
    sql('DELETE FROM data_produk WHERE id_produk = 2')
    await page.locator('[data-test="posting-opname"]').click()
    await page.getByLabel('Catatan (opsional)').fill('Hitung ulang gudang')
    await page.locator('[data-test="posting"]').click()
    await page.locator('[data-test="opname-error"]').getByText('Produk #2 tidak ditemukan').waitFor()
    assert.match(await counter(), /1 dihitung · 1 selisih/)
    await page.locator('[data-test="posting-opname"]').click()
    assert.equal(await page.getByLabel('Catatan (opsional)').inputValue(), 'Hitung ulang gudang')
    await page.locator('[data-test="batal"]').click()
  })
})

describe('a refused count', () => {
  for (const typed of ['12.50', '1.5', '12,5', '1O']) {
    it(`"${typed}" searched away and posted: refused, the stock unchanged`, async () => {
      await page.goto(program.origin + '/stok/opname')
      await stokRow('Produk 03').waitFor({ timeout: 15000 })
      await stokRow('Produk 04').locator('input').fill('9')
      await stokRow('Produk 03').locator('input').click()
      await page.keyboard.type(typed, { delay: 20 })
      await until(async () => (await counter()).includes('1 dihitung · 1 selisih · 1 ditolak'), 'the refused count told apart')
      await page.getByLabel('Cari produk (nama / kode)').fill('Produk 04')
      await until(async () => (await page.locator('[data-test="stok-row"]').count()) === 1, 'the search')
      await page.locator('[data-test="posting-opname"]').click()
      await notice('Perbaiki angka yang ditandai merah')
      assert.equal(await page.getByText('produk dihitung,').count(), 0)
      await page.getByLabel('Cari produk (nama / kode)').fill('Produk 03')
      await until(async () => (await page.locator('[data-test="stok-row"]').count()) === 1, 'the search back')
      // The row drawn again shows the text as typed, refused, never a figure read before it.
      assert.equal(await stokRow('Produk 03').locator('input').inputValue(), typed)
      await stokRow('Produk 03').getByText('Angka tidak valid').or(stokRow('Produk 03').getByText('Harus angka bulat')).waitFor()
      assert.deepEqual(sql('SELECT stok_dasar FROM data_produk WHERE id_produk IN (3, 4) ORDER BY id_produk'), ['10', '10'])
      assert.deepEqual(sql("SELECT COUNT(*) FROM stok_masuk WHERE sumber = 'opname' AND id_produk IN (3, 4)"), ['0'])
    })
  }

  it('names the counts it will post in its confirmation', async () => {
    await page.goto(program.origin + '/stok/opname')
    await stokRow('Produk 05').waitFor({ timeout: 15000 })
    await stokRow('Produk 05').locator('input').fill('8')
    await page.locator('[data-test="posting-opname"]').click()
    const list = page.locator('[data-test="posting-row"]')
    await list.first().waitFor()
    assert.deepEqual((await list.allInnerTexts()).map(t => t.replace(/\s+/g, ' ').trim()), ['Produk 05 10 8 PCS -2'])
    await page.locator('[data-test="batal"]').click()
  })
})

describe('movement log', () => {
  it('sends nothing for a range of 367 days', async () => {
    await page.evaluate(() =>
      localStorage.setItem(
        'laporan.mutasi-stok',
        JSON.stringify({ preset: 'kustom', dateStart: '2024-01-01', dateEnd: '2025-01-01' }),
      ),
    )
    let asked = 0
    const count = request => {
      if (request.url().endsWith('/ipc/db_mutasi_stok')) asked++
    }
    page.on('request', count)
    await page.goto(program.origin + '/stok/mutasi')
    await page.getByText('Rentang maksimal 366 hari').waitFor({ timeout: 15000 })
    await page.waitForTimeout(800)
    page.off('request', count)
    assert.equal(asked, 0)
  })

  it('reloads after an adjustment made from the log', async () => {
    await page.evaluate(() => localStorage.setItem('laporan.mutasi-stok', JSON.stringify({ preset: 'hari-ini' })))
    await page.goto(program.origin + '/stok/mutasi')
    const rows = page.locator('[data-test="mutasi-row"]')
    await page.getByText('Daftar mutasi').waitFor({ timeout: 15000 })
    const today = await callAsSignedIn(page, 'db_mutasi_stok', {
      actorId: await signedInId(page),
      dateStart: '2000-01-01',
      dateEnd: '2999-12-31',
      search: null,
      arah: null,
      sumber: null,
      page: 1,
      limit: 1,
    })
    const before = today.total - 55 // all but the opening stock of January 2025
    await until(async () => (await rows.count()) === before, 'the log of today')
    await page.locator('[data-test="catat-penyesuaian"]').click()
    const picker = page.locator('[data-test="picker"]')
    await picker.getByLabel('Ketik nama atau kode produk (min. 2 huruf)').fill('P')
    await page.waitForTimeout(500)
    assert.equal(await picker.locator('[data-test="picker-item"]').count(), 0)
    await picker.getByLabel('Ketik nama atau kode produk (min. 2 huruf)').fill('Produk 03')
    await picker.locator('[data-test="picker-item"]').filter({ hasText: 'PRD-03 · stok 10 PCS' }).click()
    const dialog = page.locator('[data-test="adjust-dialog"]')
    await dialog.getByLabel('Jumlah').fill('5')
    await dialog.getByLabel('Alasan *').fill('Barang ditemukan')
    await dialog.getByRole('button', { name: 'Simpan' }).click()
    await notice('Penyesuaian stok tersimpan')
    await until(async () => (await rows.count()) === before + 1, 'the adjustment in the log')
    const first = (await rows.first().innerText()).replace(/\s+/g, ' ')
    assert.match(first, /Produk 03 PRD-03 Penyesuaian Barang ditemukan 5/)
  })
})

describe('FIFO cost page', () => {
  it('switches the cost method', async () => {
    await page.goto(program.origin + '/laporan/hpp-fifo')
    await page.locator('[data-test="metode-snapshot"]').click()
    await notice('Laporan kembali memakai harga beli saat transaksi')
    assert.equal(await callAsSignedIn(page, 'db_get_metode_hpp', {}), 'snapshot')
    await page.locator('[data-test="metode-fifo"]').click()
    await notice('Laporan sekarang memakai HPP FIFO')
    assert.equal(await callAsSignedIn(page, 'db_get_metode_hpp', {}), 'fifo')
  })

  it('checks the layers, then rebuilds them from the history', async () => {
    sql('UPDATE data_produk SET stok_dasar = stok_dasar + 1 WHERE id_produk BETWEEN 10 AND 16')
    await page.locator('[data-test="periksa"]').click()
    const alert = page.locator('[data-test="periksa-alert"]')
    await alert.waitFor()
    const text = (await alert.innerText()).replace(/\s+/g, ' ').trim()
    assert.match(text, /^7 produk batch-nya tidak sama dengan stok: Produk 10 \(stok 11, batch 10\); .*, \.\.\.\. Gunakan "Selaraskan dengan stok"\.$/)
    await page.locator('[data-test="bangun-ulang"]').click()
    await notice('Batch disusun ulang: ')
    await alert.waitFor({ state: 'detached' })
  })

  it("shows a product's open layers", async () => {
    await page.locator('[data-test="tab-stok"]').click()
    await page.locator('[data-test="stok-row"]').filter({ hasText: 'Produk 01' }).getByRole('button', { name: 'Layer' }).click()
    const dialog = page.locator('[data-test="layer-dialog"]')
    await dialog.getByText('Layer FIFO · Produk 01').waitFor()
    await dialog.getByText('tertua (keluar dulu) · ').first().waitFor()
  })
})

describe('access', () => {
  it('sends a Kasir away from every stock page', async () => {
    await signOut(page)
    await signInThroughBridge(page, KASIR)
    for (const path of ['/stok/opname', '/stok/kartu', '/stok/mutasi', '/laporan/hpp-fifo']) {
      await page.goto(program.origin + path)
      await page.waitForFunction(() => window.location.pathname === '/not-authorized')
    }
  })
})
