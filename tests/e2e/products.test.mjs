// The product screens in a browser: an Admin creates a product with a pack
// unit, opening stock and a photo, edits it, copies it, adjusts its stock from
// the list, finds it by barcode, is refused a deletion of a product in use
// inside the dialog, deactivates it and deletes the copy; a Kasir reaches none
// of the product routes and commands.
import assert from 'node:assert/strict'
import { existsSync, rmSync } from 'node:fs'
import { join } from 'node:path'
import { after, before, describe, it } from 'node:test'
import {
  KASIR,
  addKasir,
  callAsSignedIn,
  chooseItem,
  exactly,
  folderWithPicture,
  pageCommand,
  runSql,
  signInThroughBridge,
  signedInId,
  startSignedIn,
  until,
} from './support.mjs'

let session
let browser
let program
let page
let files

const NAMA = 'Gula Pasir 1 kg'

const command = pageCommand
const ok = callAsSignedIn
const actor = signedInId

before(async () => {
  files = folderWithPicture('gula.png')
  session = await startSignedIn()
  ;({ browser, program, page } = session)
  const admin = await actor(page)
  await ok(page, 'db_create_kategori', { actorId: admin, data: { nama_kategori: 'Sembako', urutan: null } })
  // The first-run setup lays down the usual units, BOX among them.
  const units = await ok(page, 'db_get_satuan_all', { search: '' })
  assert.ok(units.some(u => u.nama_satuan === 'BOX'))
  await addKasir(page)
})
after(async () => {
  await session?.stop()
  rmSync(files, { recursive: true, force: true })
})

const button = name => page.getByRole('button', { name, exact: true })
const field = label => page.getByLabel(label, { exact: true })
const rows = () => page.locator('[data-test="produk-row"]:visible')
// The row whose product name is exactly the text.
const row = text => rows().filter({ has: page.locator('.font-weight-medium', { hasText: exactly(text) }) })
const activeDialog = () => page.locator('.v-overlay--active .v-card').last()
const notice = text => page.locator('.v-snackbar').filter({ hasText: text }).waitFor()

const choose = (select, text) => chooseItem(page, select, text)

async function rowMenu(text, item) {
  await row(text).getByRole('button', { name: 'Aksi lain' }).click()
  await page.locator('.v-overlay--active .v-list-item').filter({ hasText: item }).click()
}

async function search(text) {
  const box = page.locator('.produk-list__search input')
  await box.fill('')
  await box.pressSequentially(text, { delay: 20 })
}

describe('product screens', () => {
  it('takes "Kopi Susu" typed as the new product screen opens, by click and by Enter, at full speed and slowed four times', async () => {
    const cdp = await page.context().newCDPSession(page)
    const typed = []
    try {
      for (const rate of [1, 4]) {
        for (const how of ['click', 'Enter', 'click', 'Enter']) {
          await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 })
          await page.goto(program.origin + '/master/produk')
          const link = page.getByRole('link', { name: 'Tambah Produk' }).first()
          await link.waitFor()
          await cdp.send('Emulation.setCPUThrottlingRate', { rate })
          if (how === 'click') await link.click()
          else {
            await link.focus()
            await page.keyboard.press('Enter')
          }
          await page.keyboard.type('Kopi Susu', { delay: 20 })
          const nama = field('Nama Produk *')
          await nama.waitFor()
          await until(async () => (await nama.inputValue()) !== '', 'the name typed', 10000)
          typed.push(`${how} at ${rate}x: ${await nama.inputValue()}`)
        }
      }
    } finally {
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 })
      await cdp.detach()
    }
    assert.deepEqual(typed, typed.map(line => `${line.slice(0, line.indexOf(': '))}: Kopi Susu`))
  })

  it('creates a product with a pack unit, opening stock and a photo', async () => {
    await page.goto(program.origin + '/master/produk')
    await page.getByText('Belum ada produk').waitFor()
    await page.getByRole('link', { name: 'Tambah Produk', exact: true }).first().click()
    await page.waitForURL('**/master/produk/tambah')
    await until(async () => /^PRD-\d{6}$/.test(await field('Kode Produk *').inputValue()), 'a generated code')

    await field('Nama Produk *').fill(NAMA)
    await choose(field('Kategori *'), 'Sembako')
    await field('Harga Beli (Rp)').first().fill('14000')
    await field('Harga Jual (Rp) *').first().fill('16000')
    await field('Barcode (scan)').first().fill('8991001')
    await button('Tambah Satuan').click()
    await choose(field('Satuan *').nth(1), 'BOX')
    await field('Isi per satuan *').fill('12')
    await field('Isi per satuan *').blur()
    assert.equal(await field('Harga Beli (Rp)').nth(1).inputValue(), '168.000')
    assert.equal(await field('Harga Jual (Rp) *').nth(1).inputValue(), '192.000')
    await page.getByText('1 BOX = 12 PCS').first().waitFor()

    await field('Jumlah (opsional)').fill('2')
    await choose(field('Dalam satuan'), 'BOX')
    await page.locator('[data-test="stok-awal-line"]', { hasText: '= 24 PCS (disimpan dalam satuan dasar)' }).waitFor()

    await button('Pilih Foto').click()
    const picker = page.locator('[data-orven-path-dialog="open"]')
    await picker.waitFor()
    await picker.locator('input').fill(join(files, 'gula.png'))
    await picker.locator('button[type="submit"]').click()
    await page.locator('[data-test="picked-photo"]', { hasText: 'gula.png' }).waitFor()

    await button('Simpan Produk').click()
    await notice('Produk ditambahkan')
    await page.waitForURL('**/master/produk')
    await row(NAMA).filter({ hasText: '24' }).waitFor()

    const detail = await ok(page, 'db_get_produk_detail', { id: 1 })
    assert.match(detail.foto, /^1_\d{13}\.png$/)
    assert.ok(existsSync(join(program.dataDir, 'media', 'produk', detail.foto)))
    assert.deepEqual(
      detail.satuan.map(s => [s.nama_satuan, s.konversi, s.harga_beli, s.harga_jual, s.kode_produk]),
      [
        ['PCS', 1, 14000, 16000, '8991001'],
        ['BOX', 12, 168000, 192000, null],
      ],
    )

    // The detail shows the photo through the asset address and the units.
    await row(NAMA).click()
    const dialog = page.locator('[data-test="produk-detail"]')
    await dialog.locator('[data-test="detail-units"]').waitFor()
    await until(
      () => dialog.locator('img[alt="Foto produk"]').evaluate(img => img.complete && img.naturalWidth === 1),
      'the photo loaded',
    )
    await dialog.getByRole('button', { name: 'Tutup' }).click()
  })

  it('edits the selling price and keeps the stock', async () => {
    await row(NAMA).getByRole('button', { name: 'Edit' }).click()
    await page.getByText('Edit Produk').waitFor()
    await page.locator('[data-test="produk-stok"]', { hasText: '24 PCS' }).waitFor()
    assert.equal(await field('Jumlah (opsional)').count(), 0)
    await field('Harga Jual (Rp) *').first().fill('16500')
    await button('Simpan Perubahan').click()
    await notice('Produk diperbarui')
    await row(NAMA).filter({ hasText: /Rp\s16\.500/ }).filter({ hasText: '24' }).waitFor()
  })

  it('copies the product with a fresh code and no barcodes', async () => {
    await rowMenu(NAMA, 'Salin produk')
    await page.waitForURL('**/master/produk/tambah?salin=1')
    await until(async () => (await field('Nama Produk *').inputValue()) === `${NAMA} (salin)`, 'the copied name')
    await until(async () => /^PRD-\d{6}$/.test(await field('Kode Produk *').inputValue()), 'a generated code')
    assert.deepEqual(await field('Barcode (scan)').evaluateAll(els => els.map(e => e.value)), ['', ''])
    await button('Simpan Produk').click()
    await notice('Produk ditambahkan')
    await row(`${NAMA} (salin)`).waitFor()
    assert.equal(await rows().count(), 2)
  })

  it('adjusts the stock from the list', async () => {
    await rowMenu(`${NAMA}`, 'Penyesuaian Stok')
    const dialog = page.locator('[data-test="adjust-dialog"]')
    await dialog.getByText('Stok saat ini: 24 PCS').waitFor()
    await dialog.getByRole('button', { name: 'Kurangi' }).click()
    await dialog.getByLabel('Jumlah').fill('1')
    await choose(dialog.getByLabel('Satuan'), 'BOX')
    await dialog.getByLabel('Alasan *').fill('Barang rusak')
    await dialog.getByText('Perubahan: -12 PCS → stok jadi 12').waitFor()
    await dialog.getByRole('button', { name: 'Simpan' }).click()
    await notice(`Stok "${NAMA}" sekarang 12 PCS`)
    await until(async () => /\b12\b/.test(await row(NAMA).innerText()), 'the new stock in the list')
  })

  it('finds a product by its barcode', async () => {
    await search('8991001')
    await until(async () => (await rows().count()) === 1, 'one row for the barcode')
    assert.match(await rows().first().innerText(), new RegExp(NAMA))
    assert.doesNotMatch(await rows().first().innerText(), /salin/)
    await page.locator('.produk-list__search').getByRole('button', { name: /^Bersihkan/ }).click()
    await until(async () => (await rows().count()) === 2, 'both rows back')
  })

  it('refuses deleting a product in use inside the dialog', async () => {
    runSql(
      program,
      "INSERT INTO promos (kode, nama) VALUES ('PRM-000001', 'Promo Gula'); " +
        'INSERT INTO promo_rules (promo_id, id_produk, id_satuan, beli_qty) VALUES (last_insert_rowid(), 1, 1, 2);',
    )
    await rowMenu(NAMA, 'Hapus')
    const dialog = activeDialog()
    await dialog.getByText('Hapus produk?').waitFor()
    await dialog.getByRole('button', { name: 'Hapus' }).click()
    await dialog
      .locator('.v-alert')
      .filter({
        hasText: `Produk "${NAMA}" sudah dipakai (1 aturan promo), sehingga tidak bisa dihapus. Nonaktifkan (Discontinue) agar tidak muncul di kasir.`,
      })
      .waitFor()
    await dialog.getByRole('button', { name: 'Tutup' }).click()
    assert.equal(await rows().count(), 2)
  })

  it('deactivates the product and deletes the copy', async () => {
    await rowMenu(NAMA, 'Nonaktifkan (Discontinue)')
    await notice(`"${NAMA}" dinonaktifkan`)
    await until(async () => (await rows().count()) === 1, 'only the copy among active products')
    await choose(page.locator('[data-test="status-filter"] .v-field'), 'Discontinue')
    await row(NAMA).filter({ hasText: 'DISC' }).waitFor()

    await choose(page.locator('[data-test="status-filter"] .v-field'), 'Semua Status')
    await until(async () => (await rows().count()) === 2, 'both products')
    await rowMenu(`${NAMA} (salin)`, 'Hapus')
    await activeDialog().getByRole('button', { name: 'Hapus' }).click()
    await notice(`Produk "${NAMA} (salin)" dihapus`)
    await until(async () => (await rows().count()) === 1, 'the copy gone')
  })

  it('keeps a Kasir out of the product routes and commands', async () => {
    const kasir = await browser.newContext()
    const p = await kasir.newPage()
    await p.goto(program.launchUrl)
    await signInThroughBridge(p, KASIR)
    for (const path of ['/master/produk', '/master/produk/tambah', '/master/produk/edit/1', '/stok/riwayat-harga']) {
      await p.goto(program.origin + path)
      await p.waitForURL('**/not-authorized')
    }
    const id = await actor(p)
    const calls = [
      ['db_get_products_paginated', { page: 1, limit: 10, search: '', kategori: 0, sortField: '', sortDir: '' }],
      ['db_get_produk_detail', { id: 1 }],
      ['db_generate_kode_produk', {}],
      ['db_check_kode_produk', { kode: 'X' }],
      ['db_create_produk', { actorId: id, data: { kode_produk: 'K', nama_produk: 'K', id_kategori: 1, satuan: [] } }],
      ['db_adjust_stok', { actorId: id, data: { id_produk: 1, mode: 'tambah', id_satuan: 1, qty: 1, alasan: 'Coba' } }],
      ['db_set_produk_active', { actorId: id, id: 1, active: true }],
      ['db_delete_produk', { actorId: id, id: 1 }],
      ['db_riwayat_harga', { actorId: id, dateStart: '2020-01-01', dateEnd: '2030-01-01', page: 1, limit: 25 }],
    ]
    for (const [name, args] of calls) {
      assert.deepEqual(await command(p, name, args), { status: 400, body: 'Aksi ini hanya untuk Admin' }, name)
    }
    await kasir.close()
    const detail = await ok(page, 'db_get_produk_detail', { id: 1 })
    assert.deepEqual([detail.is_active, detail.stok_dasar], [false, 12])
  })
})
