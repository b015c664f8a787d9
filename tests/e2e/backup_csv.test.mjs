// The backup page's CSV tab in a browser: a category template saved through
// the in-page save dialog, that file previewed and imported, and the
// categories exported again; and the import's two modes read whole at the
// laptop sizes, the menu open and collapsed.
import assert from 'node:assert/strict'
import { mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, describe, it } from 'node:test'
import { LAPTOP_SIZES, chooseItem, recordNotices, sessionForTheTests, startSignedIn, until } from './support.mjs'

let program
let page
sessionForTheTests(startSignedIn, s => ({ program, page } = s))

const folder = mkdtempSync(join(tmpdir(), 'orven-csv-e2e-'))
after(() => rmSync(folder, { recursive: true, force: true }))

const KATEGORI_TEMPLATE = '\uFEFFnama_kategori;urutan\r\nMinuman;1\r\nMakanan Ringan;2\r\n'

const choose = (select, title) => chooseItem(page, page.locator(`[data-test="${select}"]`), title)

// Types the full path into the in-page dialog of `kind` and confirms it.
async function answerDialog(kind, path, button) {
  const dialog = page.locator(`[data-orven-path-dialog="${kind}"]`)
  await dialog.waitFor()
  const proposed = await dialog.locator('input').inputValue()
  await dialog.locator('input').fill(path)
  await dialog.getByRole('button', { name: button }).click()
  await dialog.waitFor({ state: 'detached' })
  return proposed
}

describe('backup page CSV tab', () => {
  let notices

  it('saves the category template through the in-page dialog', async () => {
    await page.goto(program.origin + '/settings/backup')
    await page.getByRole('tab', { name: 'CSV' }).click()
    notices = await recordNotices(page)
    await choose('csv-import-entity', 'Kategori')
    await page.locator('[data-test="csv-template"]').click()
    const path = join(folder, 'kategori.csv')
    assert.equal(await answerDialog('save', path, 'Simpan'), 'template-kategori.csv')
    await notices.waitFor(`Template disimpan: ${path}`, 10000)
    assert.equal(readFileSync(path, 'utf8'), KATEGORI_TEMPLATE)
  })

  it('previews that file and imports it', async () => {
    const path = join(folder, 'kategori.csv')
    await page.locator('[data-test="csv-pick"]').click()
    await answerDialog('open', path, 'Pilih')
    const line = page.locator('[data-test="csv-preview-line"]')
    await line.waitFor()
    assert.equal(await line.innerText(), `${path} · pemisah “;” · 2 baris data`)
    const cells = await page.locator('[data-test="csv-sample-row"] td').allInnerTexts()
    assert.deepEqual(cells, ['Minuman', '1', 'Makanan Ringan', '2'])
    const run = page.locator('[data-test="csv-run"]')
    assert.equal((await run.textContent()).trim(), 'Impor 2 Baris')
    assert.equal(await run.isEnabled(), true)

    await run.click()
    await notices.waitFor('Impor selesai: 2 baru, 0 diperbarui, 0 dilewati', 20000)
    await page.locator('[data-test="csv-report"]', { hasText: 'Selesai: 2 baru, 0 diperbarui, 0 dilewati.' }).waitFor()
  })

  it('exports the categories under the proposed name of today', async () => {
    await choose('csv-export-entity', 'Kategori')
    await page.locator('[data-test="csv-export"]').click()
    const path = join(folder, 'ekspor-kategori.csv')
    const proposed = await answerDialog('save', path, 'Simpan')
    assert.match(proposed, /^kategori-\d{4}-\d{2}-\d{2}\.csv$/)
    await until(async () => (await notices.list()).some(t => t.endsWith(` baris diekspor ke ${path}`)), 'the export notice', 10000)
    const notice = (await notices.list()).find(t => t.endsWith(` baris diekspor ke ${path}`))
    const lines = readFileSync(path, 'utf8').split('\r\n').filter(l => l !== '')
    assert.equal(lines[0], '\uFEFFnama_kategori;urutan')
    assert.equal(notice, `${lines.length - 1} baris diekspor ke ${path}`)
    const names = lines.slice(1).map(l => l.split(';')[0])
    for (const name of ['Minuman', 'Makanan Ringan']) assert.ok(names.includes(name), `${name} exported`)
  })
})

describe("the CSV import's modes", () => {
  for (const size of LAPTOP_SIZES) {
    it(`read whole inside their card at ${size.width} x ${size.height}, the menu open and collapsed`, async () => {
      await page.setViewportSize(size)
      const cut = []
      for (const collapsed of [false, true]) {
        await page.evaluate(c => localStorage.setItem('ORVEN POS-isVerticalNavCollapsed', String(c)), collapsed)
        await page.goto(program.origin + '/settings/backup')
        await page.getByRole('tab', { name: 'CSV' }).click()
        const card = page.locator('[data-test="csv-import-card"]')
        await card.locator('[data-test="csv-mode"]').waitFor()
        const modes = await card.evaluate(c => {
          const box = c.getBoundingClientRect()
          return [...c.querySelectorAll('[data-test="csv-mode"] .v-btn')].map(b => {
            const r = b.getBoundingClientRect()
            const content = b.querySelector('.v-btn__content')
            return { text: b.textContent.trim(), whole: content.scrollWidth <= content.clientWidth, inside: r.left >= box.left && r.right <= box.right }
          })
        })
        assert.deepEqual(modes.map(m => m.text), ['Lewati yang sudah ada', 'Perbarui yang sudah ada'])
        for (const m of modes) if (!m.whole || !m.inside) cut.push(`menu ${collapsed ? 'collapsed' : 'open'}: ${m.text}`)
      }
      await page.evaluate(() => localStorage.removeItem('ORVEN POS-isVerticalNavCollapsed'))
      assert.deepEqual(cut, [])
    })
  }
})
