// The backup page in a browser: the dashboard reminds an Admin that no backup
// exists, the page makes a plain backup that the list and the backup folder
// show, deletes it again, a Kasir cannot open the page, and a backup picked
// in the file dialog is restored: the program starts anew and the data made
// since is gone.
import assert from 'node:assert/strict'
import { copyFileSync, existsSync, mkdirSync, readdirSync } from 'node:fs'
import { join } from 'node:path'
import { describe, it } from 'node:test'
import {
  ADMIN,
  KASIR,
  addKasir,
  pageCommand,
  productMaker,
  recordNotices,
  sessionForTheTests,
  signInThroughBridge,
  startSignedIn,
  until,
} from './support.mjs'

let browser
let program
let page
sessionForTheTests(
  async () => {
    const session = await startSignedIn()
    await addKasir(session.page)
    return session
  },
  s => ({ browser, program, page } = s),
)

const backupFiles = () => {
  const dir = join(program.dataDir, 'backups')
  return existsSync(dir) ? readdirSync(dir).filter(n => n.startsWith('orven-backup-')) : []
}
const rows = () => page.locator('[data-test="backup-row"]')

// Turns a switch of the backup form off (the form may remember an earlier choice).
async function switchOff(test, label) {
  const input = page.locator(`[data-test="${test}"] input`)
  if (await input.isChecked()) await page.locator(`[data-test="${test}"]`).getByText(label, { exact: false }).click()
  await until(async () => !(await input.isChecked()), `${test} off`)
}

// Every notice text the page shows, kept in the tab's session storage so that
// it outlives the page loading itself again after a restart.
async function keepNoticesAcrossReload() {
  await page.evaluate(() => {
    window.startedPage = true
    sessionStorage.removeItem('noticesShown')
    new MutationObserver(() => {
      const seen = JSON.parse(sessionStorage.getItem('noticesShown') || '[]')
      for (const el of document.querySelectorAll('.v-snackbar .v-snackbar__content')) {
        const text = el.innerText.trim()
        if (text && text !== seen.at(-1)) seen.push(text)
      }
      sessionStorage.setItem('noticesShown', JSON.stringify(seen))
    }).observe(document.body, { subtree: true, childList: true, characterData: true })
  })
  return () => page.evaluate(() => JSON.parse(sessionStorage.getItem('noticesShown') || '[]'))
}

describe('backup page', () => {
  it('reminds the Admin on the dashboard and leads to the page', async () => {
    await page.goto(program.origin + '/')
    const reminder = page.locator('[data-test="backup-reminder"]')
    await reminder.getByText('Belum pernah ada backup. Tanpa server, data toko hanya ada di PC ini — buat backup sekarang.').waitFor()
    await reminder.getByRole('button', { name: 'Buka Backup & Data' }).click()
    await page.waitForURL('**/settings/backup')
    await page
      .locator('[data-test="backup-stale"]', { hasText: 'Belum pernah ada backup. Segera buat backup — tanpa server, data hanya ada di PC ini.' })
      .waitFor()
  })

  it('makes a plain backup, lists it and deletes it', async () => {
    const notices = await recordNotices(page)
    await page.locator('[data-test="backup-protect"]').getByText('Lindungi dengan kata sandi').click()
    await page.locator('[data-test="backup-with-media"]').getByText('Sertakan foto produk', { exact: false }).click()
    await page.getByText('Backup tanpa kata sandi bisa dibaca siapa saja', { exact: false }).waitFor()
    await page.locator('[data-test="backup-now"]').click()

    await until(async () => (await notices.list()).some(t => t.startsWith('Backup dibuat: orven-backup-')), 'the backup notice', 15000)
    const [made] = backupFiles()
    assert.match(made, /^orven-backup-\d{8}-\d{6}\.db$/)
    const notice = (await notices.list()).find(t => t.startsWith('Backup dibuat:'))
    assert.match(notice, new RegExp(`^Backup dibuat: ${made.replace(/\./g, '\\.')} \\(\\d+ KB\\)$`))
    await rows().filter({ hasText: made }).waitFor()
    assert.equal(await rows().filter({ hasText: made }).locator('td').nth(1).innerText(), 'manual')
    await page.locator('[data-test="backup-stale"]').waitFor({ state: 'detached' })

    await rows().filter({ hasText: made }).locator('[data-test="backup-row-delete"]').click()
    const dialog = page.locator('[data-test="backup-confirm"]')
    await dialog.getByText(`${made} akan dihapus permanen.`).waitFor()
    await dialog.getByRole('button', { name: 'Hapus' }).click()
    await notices.waitFor('Backup dihapus', 10000)
    await rows().filter({ hasText: made }).waitFor({ state: 'detached' })
    assert.deepEqual(backupFiles(), [])
  })

  it('keeps a Kasir out of the page', async () => {
    const kasir = await browser.newContext()
    const p = await kasir.newPage()
    await p.goto(program.launchUrl)
    await signInThroughBridge(p, KASIR)
    await p.goto(program.origin + '/settings/backup')
    await p.waitForURL('**/not-authorized')
    await kasir.close()
  })

  it('restores a backup picked in the file dialog, starts anew and drops the data made since', async () => {
    await page.goto(program.origin + '/settings/backup')
    await page.locator('[data-test="backup-now"]').waitFor()
    const notices = await recordNotices(page)
    await switchOff('backup-protect', 'Lindungi dengan kata sandi')
    await switchOff('backup-with-media', 'Sertakan foto produk')
    await page.locator('[data-test="backup-now"]').click()
    await until(async () => (await notices.list()).some(t => t.startsWith('Backup dibuat: orven-backup-')), 'the backup notice', 30000)
    const [made] = backupFiles()
    assert.match(made, /^orven-backup-\d{8}-\d{6}\.db$/)

    // A product added after the backup.
    const { addProduct, unitId } = await productMaker(page)
    await addProduct({
      kode_produk: 'SESUDAH-01',
      nama_produk: 'Kopi Sesudah Backup',
      satuan: [{ id: null, id_satuan: unitId('PCS'), kode_produk: '8997001', harga_beli: 3000, harga_jual: 4000, konversi: 1, diskon: null }],
      stok_awal: 5,
    })
    const owner = kode => pageCommand(page, 'db_check_kode_produk', { kode })
    const before = await owner('SESUDAH-01')
    assert.equal(before.status, 200)
    assert.notEqual(before.body, null)

    // The file dialog never lists the program's own folders: the backup is
    // restored from a copy elsewhere, as from a flash disk, in a folder of
    // Documents, where the dialog opens.
    const flashdisk = join(program.home, 'Documents', 'Flashdisk')
    mkdirSync(flashdisk, { recursive: true })
    copyFileSync(join(program.dataDir, 'backups', made), join(flashdisk, made))

    const noticesShown = await keepNoticesAcrossReload()
    await page.getByRole('button', { name: 'Pulihkan dari File...' }).click()
    const picker = page.locator('[data-orven-path-dialog="open"]')
    await picker.waitFor()
    await picker.locator('[data-orven-path-entry="folder"][data-name="Flashdisk"]').click()
    await until(async () => (await picker.locator('[data-orven-path-folder]').textContent()) === flashdisk, 'the flash disk folder shown', 15000)
    await picker.locator(`[data-orven-path-entry="file"][data-name="${made}"]`).click()
    // The inspection is held on its way to the program a while, as a large
    // shop's takes many seconds: the file button shows the wait meanwhile,
    // and the list's rows start no second one.
    let letInspectionGo
    const inspectionHeld = new Promise(resolve => (letInspectionGo = resolve))
    const inspection = '**/ipc/db_inspect_backup'
    let inspectionSent
    const inspectionGone = new Promise(resolve => (inspectionSent = resolve))
    await page.route(
      inspection,
      async route => {
        await inspectionHeld
        await route.continue()
        inspectionSent()
      },
      { times: 1 },
    )
    await picker.getByRole('button', { name: 'Pilih', exact: true }).click()
    const fileButton = page.getByRole('button', { name: 'Pulihkan dari File...' })
    await until(async () => (await fileButton.getAttribute('class')).includes('v-btn--loading'), 'the file button showing the wait', 15000)
    for (const rowButton of await page.locator('[data-test="backup-row-restore"]').all()) assert.ok(await rowButton.isDisabled())
    letInspectionGo()
    await inspectionGone
    await page.unroute(inspection)

    const dialog = page.locator('[data-test="backup-confirm"]')
    await dialog.getByText('Pulihkan dari backup ini?').waitFor({ timeout: 30000 })
    const message = await dialog.getByText('Data saat ini akan DIGANTI dengan isi backup', { exact: false }).innerText()
    assert.match(
      message,
      /^Data saat ini akan DIGANTI dengan isi backup \(Pengguna: 2 · Produk: \d+ · Member: \d+ · Supplier: \d+ · Penjualan: \d+ · Pembelian: \d+( · Foto produk: \d+)?\)\. Salinan data sekarang dibuat otomatis \(pre-restore\)\. Aplikasi akan dimulai ulang dan Anda perlu login lagi\.$/,
    )
    const printed = program.output()
    const restored = page.waitForResponse(r => r.url().endsWith('/ipc/db_restore_backup'), { timeout: 60000 })
    await dialog.getByRole('button', { name: 'Ya, pulihkan' }).click()
    assert.equal((await restored).status(), 200)

    // The program starts anew (it prints its address again) and the page,
    // signed out, loads itself again onto the sign-in screen.
    await until(() => program.output().length > printed.length, 'the program restarting', 60000)
    await page.waitForFunction(() => !window.startedPage && window.location.pathname === '/login', null, { timeout: 60000 })
    assert.ok((await noticesShown()).includes('Restore selesai — memulai ulang aplikasi...'), (await noticesShown()).join(' | '))
    assert.equal(await page.evaluate(() => localStorage.getItem('userData')), null)

    await page.getByLabel('Email atau Username', { exact: true }).fill(ADMIN.username)
    await page.getByLabel('Password', { exact: true }).fill(ADMIN.password)
    await page.getByRole('button', { name: 'Login', exact: true }).click()
    // Signed in again (onto the screen the sign-in screen was asked to return to).
    await page.waitForFunction(() => localStorage.getItem('userData') && window.location.pathname !== '/login', null, { timeout: 60000 })
    assert.deepEqual(await owner('SESUDAH-01'), { status: 200, body: null })

    // The data replaced was kept as a safety copy beside the backup.
    await page.goto(program.origin + '/settings/backup')
    await rows().filter({ hasText: made }).waitFor({ timeout: 30000 })
    await rows().filter({ hasText: 'pre-restore' }).waitFor()
  })
})
