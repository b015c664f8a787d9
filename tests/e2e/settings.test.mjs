// The settings screen in a browser: an Admin edits the row the first-run
// setup wrote and the side navigation follows, an empty name keeps the dialog
// open with the database's refusal, a logo picked by clicking through the
// in-page dialog shows and is saved, the dialog goes by keyboard alone, a
// Kasir cannot open the screen nor change settings nor look through the
// folders.
import assert from 'node:assert/strict'
import { copyFileSync, existsSync, mkdirSync, rmSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { after, before, describe, it } from 'node:test'
import {
  KASIR,
  addKasir,
  callAsSignedIn,
  folderWithPicture,
  pageCommand,
  signInThroughBridge,
  startSignedIn,
  until,
} from './support.mjs'

let session
let browser
let program
let page
let files

const command = pageCommand
const ok = callAsSignedIn

before(async () => {
  files = folderWithPicture('logo.png')
  session = await startSignedIn()
  ;({ browser, program, page } = session)
  await addKasir(page)
})
after(async () => {
  await session?.stop()
  rmSync(files, { recursive: true, force: true })
})

const form = () => page.locator('[data-test="setting-form"]')
const snack = text => page.locator('[data-test="settings-snack"]').filter({ hasText: text }).waitFor()

describe('settings screen', () => {
  it('edits the first-run row and the navigation follows the new name', async () => {
    await page.goto(program.origin + '/settings')
    await page.locator('[data-test="settings-count"]', { hasText: '1 konfigurasi tersimpan' }).waitFor()
    await page.locator('[data-test="setting-row"]', { hasText: 'Toko Uji' }).waitFor()
    await page.locator('[data-test="stok-policy-card"]').waitFor()

    await page.locator('[data-test="setting-row"]').first().locator('[data-test="edit"]').click()
    await form().getByText('Edit Setting').waitFor()
    const name = form().getByLabel('Nama Perusahaan', { exact: true })
    await name.fill('Toko Sinar Jaya')
    await form().getByLabel('Nomor Telepon', { exact: true }).fill('0812 777')
    await form().locator('[data-test="save"]').click()
    await snack('Setting berhasil diperbarui')
    await page.locator('[data-test="setting-row"]', { hasText: 'Toko Sinar Jaya' }).waitFor()
    await page.locator('[data-test="vertical-nav"] .brand-name', { hasText: 'Toko Sinar Jaya' }).waitFor()

    const [row] = await ok(page, 'db_get_all_settings', {})
    assert.deepEqual(
      [row.nama_perusahaan, row.telepon, row.alamat, row.path_logo, row.path_kartu_member, row.lebar_kertas],
      ['Toko Sinar Jaya', '0812 777', null, '', '', '80mm'],
    )
  })

  it('keeps the dialog open with the refusal when the name is empty', async () => {
    await page.locator('[data-test="setting-row"]').first().locator('[data-test="edit"]').click()
    await form().getByLabel('Nama Perusahaan', { exact: true }).fill('')
    await form().locator('[data-test="save"]').click()
    await snack('Gagal menyimpan: NOT NULL constraint failed: setting.nama_perusahaan')
    assert.ok(await form().isVisible())
    await form().getByRole('button', { name: 'Batal' }).click()
    await form().waitFor({ state: 'hidden' })
    assert.equal((await ok(page, 'db_get_all_settings', {}))[0].nama_perusahaan, 'Toko Sinar Jaya')
  })

  it('shows and saves a logo picked by clicking through the in-page dialog', async () => {
    await page.locator('[data-test="setting-row"]').first().locator('[data-test="edit"]').click()
    await form().getByRole('tab', { name: 'Media' }).click()
    // The picture lies in a folder of Documents, where the dialog opens.
    const pictures = join(program.home, 'Documents', 'Gambar Toko')
    mkdirSync(pictures, { recursive: true })
    copyFileSync(join(files, 'logo.png'), join(pictures, 'logo.png'))
    writeFileSync(join(pictures, 'daftar.csv'), 'bukan gambar')
    await form().getByRole('button', { name: 'Pilih File' }).first().click()
    const picker = page.locator('[data-orven-path-dialog="open"]')
    const entry = name => picker.locator(`[data-orven-path-entry][data-name="${name}"]`)
    await entry('Gambar Toko').click()
    await until(
      async () => (await picker.locator('[data-orven-path-folder]').textContent()) === pictures,
      'the picture folder shown',
    )
    assert.deepEqual(await picker.locator('[data-orven-path-entry]').allTextContents(), ['logo.png'])
    await entry('logo.png').click()
    await picker.getByRole('button', { name: 'Pilih', exact: true }).click()
    const preview = form().locator('[data-test="path_logo-preview"] img')
    await until(
      () => preview.evaluate(img => img.complete && img.naturalWidth === 1).catch(() => false),
      'the logo preview loaded',
    )
    await form().locator('[data-test="save"]').click()
    await snack('Setting berhasil diperbarui')
    const [row] = await ok(page, 'db_get_all_settings', {})
    assert.match(row.path_logo, /\/media\/logo\/logo_\d{13}\.png$/)
    assert.ok(existsSync(row.path_logo))
  })

  it('goes through the in-page dialog by keyboard alone, the focus kept in it and back on its button', async () => {
    // Beside the picture folder of the test before, an empty one.
    const documents = join(program.home, 'Documents')
    mkdirSync(join(documents, 'Kosong'), { recursive: true })
    await page.locator('[data-test="setting-row"]').first().locator('[data-test="edit"]').click()
    await form().getByRole('tab', { name: 'Media' }).click()
    // The member card's picture: its field shows the path picked.
    const button = form().getByRole('button', { name: 'Pilih File' }).nth(1)
    await button.focus()
    await page.keyboard.press('Enter')
    const picker = page.locator('[data-orven-path-dialog="open"]')
    await until(async () => (await picker.locator('[data-orven-path-entry]').allTextContents()).join() === 'Gambar Toko/,Kosong/', 'the folders listed')
    const focused = () =>
      page.evaluate(() => {
        const el = document.activeElement
        if (el.hasAttribute('data-orven-path-entries')) return 'the list'
        return el.dataset.name ?? el.textContent
      })
    const steps = [
      // From the path field back into the list, then up it.
      ['Shift+Tab', 'Kosong'],
      ['ArrowUp', 'Gambar Toko'],
      ['ArrowDown', 'Kosong'],
      // An empty folder: the focus stays on the list.
      ['Enter', 'the list'],
      ['Shift+Tab', 'Folder atas'],
      ['Enter', 'Folder atas'],
      ['Tab', 'Gambar Toko'],
      // The folder opened: the focus on its first entry.
      ['Enter', 'logo.png'],
    ]
    for (const [key, want] of steps) {
      await page.keyboard.press(key)
      await until(async () => (await focused()) === want, `${want} focused after ${key}`)
    }
    await page.keyboard.press('Enter')
    await picker.waitFor({ state: 'detached' })
    assert.ok(await button.evaluate(el => el === document.activeElement))
    assert.equal(await form().getByLabel('Path Kartu Member').inputValue(), join(documents, 'Gambar Toko', 'logo.png'))
    await form().getByRole('button', { name: 'Batal' }).click()
    await form().waitFor({ state: 'hidden' })
  })

  it('keeps a Kasir out of the screen and its commands', async () => {
    const kasir = await browser.newContext()
    const p = await kasir.newPage()
    await p.goto(program.launchUrl)
    await signInThroughBridge(p, KASIR)
    await p.goto(program.origin + '/settings')
    await p.waitForURL('**/not-authorized')
    const calls = [
      ['db_update_setting', { idSetting: 1, payload: { nama_perusahaan: 'X', telepon: '' } }],
      ['db_delete_setting', { idSetting: 1 }],
      ['db_save_logo_toko', { sourcePath: join(files, 'logo.png') }],
      ['get_system_printers', {}],
      ['bt_scan_devices', {}],
      ['db_cek_konsistensi_stok', {}],
      ['plugin:dialog|list_folder', {}],
    ]
    for (const [name, args] of calls) {
      assert.deepEqual(await command(p, name, args), { status: 400, body: 'Aksi ini hanya untuk Admin' }, name)
    }
    assert.equal((await ok(p, 'db_get_all_settings', {}))[0].nama_perusahaan, 'Toko Sinar Jaya')
    await kasir.close()
  })
})
