// Promotions in a browser: an Admin creates a buy-get promotion with a bonus
// chosen through the product picker, reopens it for editing with its units,
// switches it off and on and deletes it; a Kasir cannot open the page.
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import {
  KASIR,
  addKasir,
  callAsSignedIn,
  chooseItem,
  productMaker,
  signInThroughBridge,
  signOut,
  startSignedIn,
  until,
} from './support.mjs'

let session
let program
let page

const bridge = (name, args) => callAsSignedIn(page, name, args)

const unit = (id_satuan, konversi, harga_jual) => ({
  id: null,
  id_satuan,
  kode_produk: null,
  harga_beli: 0,
  harga_jual,
  konversi,
  diskon: null,
})

before(async () => {
  session = await startSignedIn({ viewport: { width: 1366, height: 900 } })
  ;({ program, page } = session)
  await addKasir(page)
  const { unitId: id, addProduct } = await productMaker(page)
  const product = (kode_produk, nama_produk, satuan) => addProduct({ kode_produk, nama_produk, satuan, stok_awal: 10 })
  await product('KOP-01', 'Kopi Susu', [unit(id('PCS'), 1, 5000), unit(id('BOX'), 10, 48000)])
  await product('TEH-01', 'Teh Manis', [unit(id('PCS'), 1, 3000)])
})
after(async () => {
  await session?.stop()
})

const button = name => page.getByRole('button', { name, exact: true })
const field = label => page.getByLabel(label, { exact: true })
const dialog = title => page.locator('.v-overlay--active .v-card').filter({ hasText: title })
const cards = () => page.locator('[data-test="promo-card"]')

async function notice(text) {
  await page.locator('.v-snackbar').filter({ hasText: text }).waitFor()
}

const picker = label => page.getByRole('combobox', { name: label, exact: true })

async function pick(label, text, name) {
  const input = picker(label)
  await input.click()
  await input.pressSequentially(text, { delay: 40 })
  await page.getByRole('option', { name: new RegExp(name) }).click()
}

describe('promotions', () => {
  it('lets an Admin create a buy-get promotion with a bonus', async () => {
    await page.goto(program.origin + '/master/datapromo')
    await page.getByText('Belum ada data promo').waitFor()
    await button('Tambah Promo').first().click()
    const form = dialog('Tambah Promo')
    await form.waitFor()
    await until(async () => (await field('Kode promo').getAttribute('placeholder')) === 'PRM-000001', 'the code proposal')
    await field('Nama promo *').fill('Beli 2 gratis 1')
    await field('Berakhir').fill('31/12/2099')
    await field('Jam berakhir').fill('21:00')
    await pick('Produk yang dibeli *', 'kopi', 'Kopi Susu')
    await field('Min. qty beli *').fill('2')
    await pick('Produk bonus *', 'teh', 'Teh Manis')
    await form.getByRole('button', { name: 'Simpan', exact: true }).click()
    await notice('Promo ditambahkan')
    await until(async () => (await cards().count()) === 1, 'the new card')
    const card = cards().first()
    assert.match(await card.textContent(), /Beli 2 gratis 1\s*Berlaku/)
    assert.match(await card.textContent(), /PRM-000001/)
    assert.match(await card.textContent(), /→ 31 Des 2099/)
    assert.match(await card.textContent(), /1 Rule/)
  })

  it('reopens the promotion for editing with its products and units', async () => {
    await cards().first().getByRole('button', { name: 'Ubah' }).click()
    const form = dialog('Ubah Promo')
    await form.waitFor()
    await until(async () => (await field('Nama promo *').inputValue()) === 'Beli 2 gratis 1', 'the stored name')
    assert.equal(await field('Min. qty beli *').inputValue(), '2')
    assert.equal(await field('Berakhir').inputValue(), '31/12/2099')
    assert.equal(await field('Jam berakhir').inputValue(), '21:00')
    const chosen = form.locator('.v-autocomplete__selection')
    assert.deepEqual((await chosen.allTextContents()).map(t => t.trim()), ['Kopi Susu', 'Teh Manis'])
    assert.equal(await form.getByLabel('Tipe promo').isDisabled(), true)
    // The rule's unit choice offers the product's units.
    await chooseItem(page, form.locator('[data-test="promo-rule"] .v-select').first(), 'BOX (×10)')
    await form.getByRole('button', { name: 'Simpan', exact: true }).click()
    await notice('Promo diperbarui')
    const detail = await bridge('db_get_promo_detail', { promoId: 1 })
    assert.equal(detail.rules[0].nama_satuan, 'BOX')
    assert.equal(detail.rules[0].bonuses[0].harga_tebus, null)
    assert.equal(detail.end_at, '2099-12-31 21:00:59')
  })

  it('switches the promotion off and on and deletes it', async () => {
    const card = cards().first()
    await card.getByRole('button', { name: 'Nonaktifkan' }).click()
    await notice('Promo dinonaktifkan')
    await card.locator('[data-test="promo-status"]').filter({ hasText: 'Nonaktif' }).waitFor()
    await card.getByRole('button', { name: 'Aktifkan' }).click()
    await notice('Promo diaktifkan')
    await card.locator('[data-test="promo-status"]').filter({ hasText: 'Berlaku' }).waitFor()

    await card.getByRole('button', { name: 'Hapus' }).click()
    const confirm = dialog('Hapus promo?')
    await confirm.waitFor()
    assert.match(await confirm.textContent(), /Promo "Beli 2 gratis 1" \(PRM-000001\) beserta semua aturan/)
    await confirm.getByRole('button', { name: 'Hapus', exact: true }).click()
    await notice('Promo dihapus')
    await page.getByText('Belum ada data promo').waitFor()
  })

  it('keeps a Kasir out of the page', async () => {
    await signOut(page)
    await signInThroughBridge(page, KASIR)
    await page.goto(program.origin + '/master/datapromo')
    await page.waitForFunction(() => window.location.pathname === '/not-authorized')
    assert.equal(await page.locator('[data-nav-link="master-datapromo"]').count(), 0)
  })
})
