// The label screen in a browser: a known label printed directly gives the
// exact printer bytes; products come from the query, the search and the unit
// selector; designs follow the paper, are edited, stored and deleted; the
// print dialog gets its print root; a Kasir is kept out.
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import {
  KASIR,
  addKasir,
  callAsSignedIn,
  chooseItem,
  productMaker,
  signInThroughBridge,
  startSignedIn,
  until,
} from './support.mjs'
import { GARIS_BYTES, GARIS_DESAIN } from './label_known.mjs'

let session
let program
let page
let kopi
let teh

before(async () => {
  session = await startSignedIn()
  ;({ program, page } = session)
  const { unitId, addProduct } = await productMaker(page)
  const unit = (nama, kode, harga, konversi) => ({
    id: null,
    id_satuan: unitId(nama),
    kode_produk: kode,
    harga_beli: harga - 1000,
    harga_jual: harga,
    konversi,
    diskon: null,
  })
  await addProduct({
    kode_produk: 'KOPI-01',
    nama_produk: 'Kopi Susu Botol',
    satuan: [unit('PCS', '2000000000015', 15000, 1), unit('BOX', 'KOPI-BOX', 170000, 12)],
    stok_awal: 30,
  })
  await addProduct({ kode_produk: 'TEH-01', nama_produk: 'Teh Melati', satuan: [unit('PCS', 'TEH-1', 4000, 1)], stok_awal: 5 })
  kopi = (await callAsSignedIn(page, 'db_label_rows', { search: 'Kopi Susu', ids: null }))[0].id_produk
  teh = (await callAsSignedIn(page, 'db_label_rows', { search: 'Teh Melati', ids: null }))[0].id_produk
  await addKasir(page)
})
after(async () => {
  await session?.stop()
})

const button = name => page.getByRole('button', { name, exact: true })
const notice = text => page.locator('.v-snackbar').filter({ hasText: text }).waitFor()
const rowsShown = () => page.locator('[data-test="label-daftar"] tbody tr')

// The receipt printer the settings name, as the page reads it.
async function receiptPrinter(name, width) {
  await page.route('**/ipc/db_get_all_settings', async route => {
    const reply = await route.fetch()
    const rows = await reply.json()
    rows[0].printer_struk = name
    rows[0].lebar_kertas = width
    await route.fulfill({ response: reply, json: rows })
  })
}

// Every print_raw_bytes request, kept instead of sent on.
async function capturePrinter() {
  const jobs = []
  await page.route('**/ipc/print_raw_bytes', route => {
    jobs.push(route.request().postDataJSON())
    return route.fulfill({ status: 200, contentType: 'application/json', body: '"ok"' })
  })
  return jobs
}

async function withDesigns(designs) {
  await page.evaluate(list => localStorage.setItem('label_templates_v1', JSON.stringify(list)), designs)
}

describe('direct printing', () => {
  it('prints a known label as the exact ESC/POS raster', async () => {
    await withDesigns([GARIS_DESAIN])
    await receiptPrinter('LABEL-58', '58mm')
    const jobs = await capturePrinter()
    await page.goto(`${program.origin}/master/label?produk=${kopi}`)
    await rowsShown().first().waitFor()
    await page.locator('[data-test="label-info"]', { hasText: '1 label · 1 halaman' }).waitFor()
    await button('Cetak langsung (thermal)').click()
    await notice('1 label dikirim ke printer "LABEL-58".')
    assert.equal(jobs.length, 1)
    assert.equal(jobs[0].printerName, 'LABEL-58')
    assert.equal(jobs[0].data.length, 11544)
    assert.deepEqual(Buffer.from(jobs[0].data), GARIS_BYTES)
    await page.unrouteAll()
    await withDesigns([])
  })
})

const choose = (select, text) => chooseItem(page, select, text)

const preview = () => page.locator('[data-test="label-pratinjau"]')
// The style of the first element of the first label of the preview.
const firstElementStyle = () => preview().locator('.lb-label .lb-el').first().getAttribute('style')

describe('the label screen', () => {
  it('loads the products of the query, one row each, and changes a unit', async () => {
    await page.goto(`${program.origin}/master/label?produk=${kopi},abc,0,${teh}`)
    await until(async () => (await rowsShown().count()) === 2, 'two rows')
    assert.match(await rowsShown().nth(0).innerText(), /Kopi Susu Botol[\s\S]*2000000000015/)
    assert.match(await rowsShown().nth(1).innerText(), /Teh Melati[\s\S]*PCS · Rp 4\.000[\s\S]*stok 5/)
    await choose(rowsShown().nth(0).locator('[data-test="label-satuan"]'), 'BOX · Rp 170.000')
    await rowsShown().nth(0).getByText('KOPI-BOX').waitFor()
    await page.locator('[data-test="label-jumlah"]', { hasText: '2 baris produk · 2 label' }).waitFor()
  })

  it('searches from two characters on and adds the same unit once', async () => {
    await page.goto(`${program.origin}/master/label`)
    await page.locator('[data-test="label-kosong"]').waitFor()
    const box = page.locator('[data-test="label-cari"] input')
    await box.pressSequentially('T', { delay: 20 })
    await page.waitForTimeout(600)
    assert.equal(await page.locator('[data-test="label-hasil"]').count(), 0)
    await box.pressSequentially('eh', { delay: 20 })
    await page.locator('[data-test="label-hasil"]').getByText('Teh Melati').click()
    await until(async () => (await box.inputValue()) === '', 'the search field cleared')
    await box.pressSequentially('melati', { delay: 20 })
    await page.locator('[data-test="label-hasil"]').getByText('Teh Melati').click()
    await page.locator('[data-test="label-jumlah"]', { hasText: '1 baris produk · 2 label' }).waitFor()
    await box.pressSequentially('zzz', { delay: 20 })
    await page.locator('[data-test="label-hasil"]', { hasText: 'Produk tidak ditemukan.' }).waitFor()
  })

  it('rebuilds a built-in design for a new paper size', async () => {
    await page.goto(`${program.origin}/master/label?produk=${teh}`)
    await rowsShown().first().waitFor()
    assert.match(await firstElementStyle(), /width:47mm/)
    await choose(page.locator('[data-test="label-kertas"]'), '40 × 30 mm (1 kolom)')
    await until(async () => /width:37mm/.test(await firstElementStyle()), 'the name 37 mm wide')
    assert.match(await preview().locator('.lb-label').first().getAttribute('style'), /width:40mm;height:30mm/)
  })

  it('stores a dragged design as the new default and chooses it after a reload', async () => {
    await page.goto(`${program.origin}/master/label?produk=${teh}`)
    await rowsShown().first().waitFor()
    await button('Atur desain (geser & tarik)').click()
    const canvas = page.locator('[data-test="editor-kanvas"]')
    const first = canvas.locator('.le-el').first()
    const box = await first.boundingBox()
    const zoom = 560 / 50
    await page.mouse.move(box.x + 5, box.y + 5)
    await page.mouse.down()
    await page.mouse.move(box.x + 5 + 3 * zoom, box.y + 5 + 2 * zoom, { steps: 5 })
    await page.mouse.up()
    // The name moved from 1.5, 1.5 by 3 and 2 mm.
    await until(async () => /left:4\.5mm;top:3\.5mm/.test(await firstElementStyle()), 'the moved name in the preview')
    await page.locator('[data-test="label-bawaan"] input').check()
    await button('Simpan sebagai baru').click()
    await page.locator('[data-test="label-nama-desain"] input').fill('Desainku')
    await page.keyboard.press('Enter')
    await notice('Desain tersimpan.')

    await page.reload()
    await rowsShown().first().waitFor()
    await page.locator('[data-test="label-desain"]', { hasText: 'Desainku ★' }).waitFor()
    assert.match(await firstElementStyle(), /left:4\.5mm;top:3\.5mm/)
    const stored = JSON.parse(await page.evaluate(() => localStorage.getItem('label_templates_v1')))
    assert.deepEqual(
      stored.map(d => [d.nama, d.jenis, d.is_default, d.elemen[0].x, d.elemen[0].y]),
      [['Desainku', 'produk', true, 4.5, 3.5]],
    )
    await withDesigns([])
  })

  it('refuses to delete a built-in design', async () => {
    await page.goto(`${program.origin}/master/label`)
    await page.locator('[data-test="label-desain"]', { hasText: 'Nama + barcode + harga (bawaan)' }).waitFor()
    await button('Hapus desain ini').click()
    await notice('Desain bawaan tidak bisa dihapus.')
  })

  it('prints through the dialog with the page size of the paper', async () => {
    await page.goto(`${program.origin}/master/label?produk=${teh}`)
    await rowsShown().first().waitFor()
    await choose(page.locator('[data-test="label-kertas"]'), '40 × 30 mm (1 kolom)')
    await page.evaluate(() => {
      window.__printed = null
      window.print = () => {
        window.__printed = {
          style: document.querySelector('style[data-label-cetak]')?.textContent ?? '',
          root: document.getElementById('lb-print-root')?.innerHTML ?? '',
        }
      }
    })
    await button('Cetak (dialog)').click()
    await until(() => page.evaluate(() => window.__printed !== null), 'the print dialog')
    const printed = await page.evaluate(() => window.__printed)
    assert.ok(printed.style.includes('@page{size:40mm 30mm;margin:0}'), printed.style)
    assert.ok(printed.style.includes('#lb-print-root{display:none}'))
    assert.match(printed.root, /^<div class="lb-page" style="width:40mm;height:30mm">/)
    assert.ok(printed.root.includes('Teh Melati'))
  })

  it('keeps a Kasir out', async () => {
    await signInThroughBridge(page, KASIR)
    await page.goto(`${program.origin}/master/label`)
    await page.waitForFunction(() => window.location.pathname === '/not-authorized')
    await signInThroughBridge(page)
  })
})
