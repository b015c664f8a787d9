// The backup page's old-data tab in a browser: an online-edition pos.db picked
// in the in-page dialog, previewed, imported over the shop's data after
// "IMPOR" is typed, the program restarted into its first-run setup, and the
// product photos copied in from a folder.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, describe, it } from 'node:test'
import { recordNotices, runSql, sessionForTheTests, signInThroughBridge, startSignedIn, until } from './support.mjs'

let program
let page
sessionForTheTests(startSignedIn, s => ({ program, page } = s))

const folder = mkdtempSync(join(tmpdir(), 'orven-legacy-e2e-'))
after(() => rmSync(folder, { recursive: true, force: true }))

// The tables of an online-edition file that the test fills; the rest are
// missing, as in a file of an early edition.
const LEGACY_SQL = `
CREATE TABLE kategori (id_kategori INTEGER PRIMARY KEY, nama_kategori TEXT, slug TEXT, urutan INTEGER);
CREATE TABLE data_satuan (id_satuan INTEGER PRIMARY KEY, nama_satuan TEXT, urutan INTEGER);
CREATE TABLE data_produk (id_produk INTEGER PRIMARY KEY, id_kategori INTEGER, kode_produk TEXT, nama_produk TEXT,
  stok_dasar INTEGER, foto TEXT);
CREATE TABLE data_produk_satuan (id INTEGER PRIMARY KEY, id_produk INTEGER, id_satuan INTEGER, konversi INTEGER);
INSERT INTO data_satuan VALUES (1, 'Biji', 1);
INSERT INTO kategori VALUES (1, 'Minuman', 'minuman', 1);
INSERT INTO data_produk VALUES (1, 1, 'L1', 'Teh Lama', 0, 'teh.jpg'), (2, 1, 'L2', 'Kopi Lama', 0, 'kopi.png');
INSERT INTO data_produk_satuan VALUES (1, 1, 1, 1), (2, 2, 1, 1);
PRAGMA user_version = 8;
`

async function answerDialog(kind, path, button) {
  const dialog = page.locator(`[data-orven-path-dialog="${kind}"]`)
  await dialog.waitFor()
  await dialog.locator('input').fill(path)
  await dialog.getByRole('button', { name: button }).click()
  await dialog.waitFor({ state: 'detached' })
}

describe('backup page old-data tab', () => {
  let notices
  const source = join(folder, 'pos.db')

  it('previews an online-edition file picked in the dialog', async () => {
    execFileSync('sqlite3', [source, LEGACY_SQL])
    await page.goto(program.origin + '/settings/backup')
    await page.getByRole('tab', { name: 'Impor Data Lama' }).click()
    notices = await recordNotices(page)
    await page.locator('[data-test="legacy-pick"]').click()
    await answerDialog('open', source, 'Pilih')
    const summary = page.locator('[data-test="legacy-summary"]')
    await summary.waitFor()
    assert.equal(await summary.innerText(), `${source} · skema v8 · 6 baris`)
    // The first-run setup's Admin and units are the shop's data.
    await page.locator('[data-test="legacy-has-data"]').waitFor()
  })

  it('imports it only once IMPOR is typed, and reports each table', async () => {
    await page.locator('[data-test="legacy-run"]').click()
    const yes = page.locator('[data-test="backup-confirm-yes"]')
    await yes.waitFor()
    assert.equal(await yes.isEnabled(), false)
    await page.locator('[data-test="backup-confirm-typed"] input').fill('IMPOR')
    await yes.click()
    await notices.waitFor('Impor selesai — mulai ulang aplikasi untuk memuat data baru', 20000)
    await page.locator('[data-test="legacy-report"]').waitFor()
    const rows = await page.locator('[data-test="legacy-report-row"]').allInnerTexts()
    assert.ok(rows.some(r => r.startsWith('data_produk')), rows.join(' / '))
    assert.deepEqual(runSql(program, 'SELECT kode_produk, nama_produk FROM data_produk ORDER BY id_produk'), [
      'L1|Teh Lama',
      'L2|Kopi Lama',
    ])
  })

  it('restarts into the first-run setup, which keeps the imported products', async () => {
    await page.evaluate(() => {
      window.startedPage = true
    })
    const printed = program.output()
    await page.locator('[data-test="legacy-restart"]').click()
    await until(() => program.output().length > printed.length, 'the program restarting', 60000)
    await page.waitForFunction(() => !window.startedPage, null, { timeout: 60000 })
    await signInThroughBridge(page)
    assert.deepEqual(runSql(program, 'SELECT COUNT(*) FROM data_produk'), ['2'])
  })

  it('copies the photos whose names the imported products hold', async () => {
    await page.goto(program.origin + '/settings/backup')
    await page.getByRole('tab', { name: 'Impor Data Lama' }).click()
    notices = await recordNotices(page)
    const photos = join(folder, 'produk')
    mkdirSync(photos)
    writeFileSync(join(photos, 'teh.jpg'), 'teh-foto')
    await page.locator('[data-test="foto-pick"]').click()
    await answerDialog('open', photos, 'Pilih')
    await notices.waitFor('1 foto disalin', 20000)
    const chips = await page.locator('[data-test="foto-result"] .v-chip').allInnerTexts()
    assert.deepEqual(chips.map(t => t.trim()), ['Disalin: 1', 'Sudah ada: 0', 'Tidak ditemukan: 1'])
    const copied = join(program.dataDir, 'media', 'produk', 'teh.jpg')
    assert.equal(existsSync(copied), true)
    assert.equal(readFileSync(copied, 'utf8'), 'teh-foto')
  })
})
