// Categories and units in a browser: an Admin keeps both lists on their page
// (add, edit, search, delete, refusals shown in the dialogs), and a Kasir can
// neither open the page nor see its menu.
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import { sessionForTheTests, signOut, startWithPage } from './support.mjs'

let program
let context
let page
sessionForTheTests(startWithPage, session => ({ program, context, page } = session))

const ADMIN_PASSWORD = 'Rahasia123!'
const KASIR_PASSWORD = 'kasir-sandi-1'
const PAGE_PATH = '/master/kategorisatuan'

const waitForPath = (p, path) => p.waitForFunction(want => window.location.pathname === want, path)
const field = label => page.getByLabel(label, { exact: true })
const button = name => page.getByRole('button', { name, exact: true })
const dialog = () => page.locator('.v-dialog.v-overlay--active')
const panel = (noun, p = page) => p.locator(`[data-test="panel-${noun}"]`)
const row = (noun, name, p = page) =>
  panel(noun, p).locator('[data-test="reference-row"]').filter({ has: p.locator('[data-test="row-name"]', { hasText: new RegExp(`^${name}$`) }) })
const rowNames = async noun => (await panel(noun).locator('[data-test="row-name"]').allTextContents()).map(t => t.trim())
const countLine = async noun => (await panel(noun).locator('[data-test="count-line"]').textContent()).replace(/\s+/g, ' ').trim()

// Fills the form dialog and saves it.
async function fillForm(values) {
  for (const [label, value] of Object.entries(values)) await dialog().getByLabel(label, { exact: true }).fill(value)
  await dialog().getByRole('button', { name: 'Simpan', exact: true }).click()
}

async function toast(text) {
  await page.locator('.v-snackbar', { hasText: text }).waitFor()
}

describe('categories and units in the browser', () => {
  it('sets up the shop with its Admin', async () => {
    await page.goto(program.origin + '/')
    await waitForPath(page, '/setup')
    await field('Nama toko').fill('Toko Referensi')
    await button('Lanjut').click()
    await field('Nama lengkap admin').fill('Admin Toko')
    await field('Username').fill('admin')
    await field('Password (min. 8 karakter)').fill(ADMIN_PASSWORD)
    await field('Ulangi password').fill(ADMIN_PASSWORD)
    await button('Buat Akun & Lanjut').click()
    await page.getByLabel('Saya sudah menyimpan recovery key ini di tempat aman').check()
    await button('Masuk ke Aplikasi').click()
    await waitForPath(page, '/dashboards/ecommerce')
  })

  it('lists the starting category and units, with no delete button for the built-in unit', async () => {
    await page.goto(program.origin + PAGE_PATH)
    await page.getByText('Referensi Data', { exact: true }).waitFor()
    await row('kategori', 'Umum').waitFor()
    await row('satuan', 'PCS').waitFor()
    assert.equal(await countLine('kategori'), '1 kategori')
    assert.equal(await row('satuan', 'PCS').getByRole('button', { name: 'Hapus' }).count(), 0)
    assert.equal(await row('kategori', 'Umum').getByRole('button', { name: 'Hapus' }).count(), 1)
  })

  it('adds, refuses a duplicate, edits the position of, searches and deletes a category', async () => {
    await panel('kategori').getByRole('button', { name: 'Tambah' }).click()
    await dialog().getByText('Tambah Kategori').waitFor()
    await fillForm({ 'Nama kategori': '  Minuman  Dingin ', 'Urutan (opsional)': '5' })
    await toast('Kategori ditambahkan')
    const added = row('kategori', 'Minuman Dingin')
    await added.waitFor()
    assert.equal((await added.locator('[data-test="row-second"]').textContent()).trim(), 'minuman-dingin')
    assert.equal((await added.locator('[data-test="row-urutan"]').textContent()).trim(), '#5')

    // The program refuses a name that differs only in letter case; the form stays open with its message.
    await panel('kategori').getByRole('button', { name: 'Tambah' }).click()
    await fillForm({ 'Nama kategori': 'minuman dingin' })
    await dialog().getByText('Kategori "minuman dingin" sudah ada').waitFor()
    await dialog().getByRole('button', { name: 'Batal' }).click()
    await dialog().waitFor({ state: 'detached' })

    // A position out of range is refused by the page itself.
    await added.getByRole('button', { name: 'Edit' }).click()
    await dialog().getByText('Edit Kategori').waitFor()
    assert.equal(await dialog().getByLabel('Nama kategori', { exact: true }).inputValue(), 'Minuman Dingin')
    await fillForm({ 'Urutan (opsional)': '10000' })
    await dialog().getByText('Isi angka 0–9999').waitFor()
    await fillForm({ 'Urutan (opsional)': '2' })
    await toast('Kategori diperbarui')
    await added.locator('[data-test="row-urutan"]', { hasText: '#2' }).waitFor()
    assert.deepEqual(await rowNames('kategori'), ['Umum', 'Minuman Dingin'])

    // Clicking the row shows its detail.
    await added.click()
    const detail = page.locator('[data-test="detail"]')
    await detail.getByText('Detail Kategori').waitFor()
    assert.match((await detail.textContent()).replace(/\s+/g, ' '), /Slugminuman-dinginUrutan2/)
    await detail.getByRole('button', { name: 'Tutup' }).click()
    await detail.waitFor({ state: 'detached' })

    const search = panel('kategori').getByPlaceholder('Cari...')
    await search.fill('dingin')
    await page.waitForFunction(() => document.querySelectorAll('[data-test="panel-kategori"] [data-test="reference-row"]').length === 1)
    assert.equal(await countLine('kategori'), '1 kategori dari 2')
    await search.fill('tidak-ada')
    await panel('kategori').getByText('Tidak ada hasil').waitFor()
    await panel('kategori').locator('.v-field__clearable').click()
    await page.waitForFunction(() => document.querySelectorAll('[data-test="panel-kategori"] [data-test="reference-row"]').length === 2)
    assert.equal(await countLine('kategori'), '2 kategori')

    await added.getByRole('button', { name: 'Hapus' }).click()
    await dialog().getByText('Kategori "Minuman Dingin" akan dihapus permanen.').waitFor()
    await dialog().getByText('Hapus kategori?').waitFor()
    await dialog().getByRole('button', { name: 'Hapus', exact: true }).click()
    await toast('Kategori dihapus')
    await added.waitFor({ state: 'detached' })
    assert.deepEqual(await rowNames('kategori'), ['Umum'])
  })

  it('adds, renames and deletes a unit, showing the refusals in the dialogs', async () => {
    await panel('satuan').getByRole('button', { name: 'Tambah' }).click()
    await dialog().getByText('Tambah Satuan').waitFor()
    assert.equal(await dialog().getByLabel('Nama satuan', { exact: true }).getAttribute('placeholder'), 'mis. BOX, LUSIN, KG')
    await fillForm({ 'Nama satuan': '   ' })
    await dialog().getByText('Wajib diisi').waitFor()
    await fillForm({ 'Nama satuan': 'S'.repeat(31) })
    await dialog().getByText('Nama satuan maksimal 30 karakter').waitFor()
    await fillForm({ 'Nama satuan': 'KARUNG' })
    await toast('Satuan ditambahkan')
    const added = row('satuan', 'KARUNG')
    await added.waitFor()
    // Without a position the unit goes last.
    assert.equal((await rowNames('satuan')).at(-1), 'KARUNG')

    await added.getByRole('button', { name: 'Edit' }).click()
    await fillForm({ 'Nama satuan': 'KARUNG BESAR' })
    await toast('Satuan diperbarui')
    const renamed = row('satuan', 'KARUNG BESAR')
    await renamed.waitFor()

    // Another tab deletes the unit first: this tab's delete shows the refusal and can only be closed.
    const other = await context.newPage()
    await other.goto(program.origin + PAGE_PATH)
    await row('satuan', 'KARUNG BESAR', other).getByRole('button', { name: 'Hapus' }).click()
    await other.locator('.v-dialog.v-overlay--active').getByRole('button', { name: 'Hapus', exact: true }).click()
    await other.locator('.v-snackbar', { hasText: 'Satuan dihapus' }).waitFor()
    await other.close()

    await renamed.getByRole('button', { name: 'Hapus' }).click()
    await dialog().getByText('Satuan "KARUNG BESAR" akan dihapus permanen.').waitFor()
    await dialog().getByRole('button', { name: 'Hapus', exact: true }).click()
    await dialog().getByText('Satuan tidak ditemukan').waitFor()
    assert.equal(await dialog().getByRole('button', { name: 'Hapus', exact: true }).count(), 0)
    await dialog().getByRole('button', { name: 'Tutup' }).click()
    await button('Refresh Semua').click()
    await renamed.waitFor({ state: 'detached' })
  })

  it('keeps a Kasir out of the page and its menu', async () => {
    await page.goto(program.origin + '/master/user')
    await page.locator('[data-test="user-row"]').first().waitFor()
    await button('Tambah User').click()
    await field('Nama').fill('Kasir Satu')
    await field('Username').fill('kasir1')
    await field('Password (min. 8 karakter)').fill(KASIR_PASSWORD)
    await button('Simpan').click()
    await page.getByText('User ditambahkan').waitFor()
    const menuLink = path => page.locator(`.nav-items a[href="${path}"]`)
    assert.equal(await menuLink(PAGE_PATH).count(), 1)
    assert.equal(await page.locator('.nav-items').getByText('Master Data', { exact: true }).count(), 1)

    await signOut(page)
    await page.goto(program.origin + '/login')
    await field('Email atau Username').fill('kasir1')
    await field('Password').fill(KASIR_PASSWORD)
    await button('Login').click()
    await waitForPath(page, '/penjualan/kasir')
    // The menu is there, with the Kasir's entries only.
    await menuLink('/penjualan/kasir').first().waitFor({ state: 'attached' })
    assert.equal(await menuLink(PAGE_PATH).count(), 0)
    assert.equal(await page.locator('.nav-items').getByText('Master Data', { exact: true }).count(), 0)
    await page.goto(program.origin + PAGE_PATH)
    await waitForPath(page, '/not-authorized')
  })
})
