// The backup page in a browser: the dashboard reminds an Admin that no backup
// exists, the page makes a plain backup that the list and the backup folder
// show, deletes it again, and a Kasir cannot open the page.
import assert from 'node:assert/strict'
import { existsSync, readdirSync } from 'node:fs'
import { join } from 'node:path'
import { describe, it } from 'node:test'
import { KASIR, addKasir, recordNotices, sessionForTheTests, signInThroughBridge, startSignedIn, until } from './support.mjs'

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
})
