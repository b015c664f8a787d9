// The label screen in a browser: a known label printed directly gives the
// exact printer bytes.
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { callAsSignedIn, productMaker, startSignedIn } from './support.mjs'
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

