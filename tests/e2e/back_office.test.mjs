// The back office as an owner reads it, at the laptop sizes 1366 x 768 (the
// menu open) and 1024 x 768: the in-page file dialog keeps the focus and goes
// away with its screen; money figures stand on one line on the dashboard and
// in the sale-line detail; the buttons read at 4.5:1 in every look, a
// disabled one plainly weaker; the gross-profit chart shows its product
// labels whole; and the narrow spots of the report filter, the label screen
// and the detail's sort button.
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import {
  LAPTOP_SIZES,
  LOOKS,
  callAsSignedIn,
  contrastRatio,
  laidOver,
  oneLine,
  parseColour,
  runSql,
  sessionForTheTests,
  showScreen,
  signedInId,
  startSignedIn,
  until,
  wearLook,
} from './support.mjs'
import { LONG_NAME, salesOfToday } from './sales_of_today.mjs'


let program
let page
sessionForTheTests(() => startSignedIn({ viewport: LAPTOP_SIZES[0] }), session => ({ program, page } = session))

// The sales of today and an expense of this week, once.
let seeded = false
async function seed() {
  if (seeded) return
  seeded = true
  runSql(program, salesOfToday())
  const today = new Date()
  const tanggal = `${today.getFullYear()}-${String(today.getMonth() + 1).padStart(2, '0')}-${String(today.getDate()).padStart(2, '0')}`
  await callAsSignedIn(page, 'db_create_biaya', {
    actorId: await signedInId(page),
    data: { tanggal, kategori: 'Listrik', keterangan: 'PLN', jumlah: 123456789 },
  })
}

describe('the in-page file dialog', () => {
  const dialog = () => page.locator('[data-orven-path-dialog="save"]')

  async function openExport(load = true) {
    if (load) await page.goto(program.origin + '/laporan/penjualan')
    const button = page.locator('[data-test="export-csv"]')
    await until(() => button.isEnabled(), 'the export button enabled', 20000)
    await button.click()
    await dialog().waitFor()
    await until(() => dialog().locator('input').evaluate(el => el === document.activeElement), 'the path field focused')
  }

  it('closes on Escape without exporting, and keeps Tab inside, round and back', async () => {
    await page.setViewportSize(LAPTOP_SIZES[0])
    await seed()
    const exports = []
    const count = r => r.url().endsWith('/ipc/db_export_laporan_csv') && exports.push(r)
    page.on('request', count)
    await openExport()
    const inside = () => page.evaluate(() => document.querySelector('[data-orven-path-dialog]').contains(document.activeElement))
    // Twenty steps each way go round the few fields and buttons several times.
    for (const key of ['Tab', 'Shift+Tab']) {
      for (let i = 0; i < 20; i++) {
        await page.keyboard.press(key)
        assert.ok(await inside(), `${key} ${i + 1} left the dialog`)
      }
    }
    // The field's edge is drawn.
    const edge = await dialog().locator('input').evaluate(el => getComputedStyle(el).borderTopStyle + ' ' + getComputedStyle(el).borderTopWidth)
    assert.equal(edge, 'solid 1px')
    await page.keyboard.press('Escape')
    await dialog().waitFor({ state: 'detached' })
    await page.waitForTimeout(300)
    assert.equal(exports.length, 0)
    page.off('request', count)
  })

  it('keeps the page\'s shortcuts from acting while open, and gives the focus back to its opener', async () => {
    await page.setViewportSize(LAPTOP_SIZES[0])
    await seed()
    const opener = page.locator('[data-test="export-csv"]')
    const openerFocused = () => opener.evaluate(el => el === document.activeElement)
    // Closed by Escape, by "Batal" and by a choice (a folder picked as the path).
    for (const close of ['Escape', 'Batal', 'choice']) {
      await openExport()
      await page.keyboard.press('Control+K')
      await page.keyboard.type('ab')
      await page.waitForTimeout(200)
      assert.equal(await page.locator('.app-bar-search-dialog, [data-test="menu-search"]').filter({ visible: true }).count(), 0, `${close}: the menu search opened`)
      assert.ok((await dialog().locator('input').inputValue()).endsWith('ab'), `${close}: the letters left the path field`)
      await page.keyboard.press('ArrowDown')
      if (close === 'Escape') await page.keyboard.press('Escape')
      else if (close === 'Batal') await dialog().getByRole('button', { name: 'Batal', exact: true }).click()
      else {
        await dialog().locator('input').fill(`${program.dataDir}/laporan.csv`)
        await dialog().getByRole('button', { name: 'Simpan', exact: true }).click()
      }
      await dialog().waitFor({ state: 'detached' })
      assert.equal(await page.evaluate(() => location.pathname), '/laporan/penjualan', `${close}: the screen changed`)
      await until(openerFocused, `${close}: the focus back on the export button`)
    }
  })

  it('opened from a dialog of the page, gives the focus back inside it and leaves it open', async () => {
    await page.setViewportSize(LAPTOP_SIZES[0])
    const form = page.locator('[data-test="setting-form"]')
    const chooser = form.getByRole('button', { name: 'Pilih File' }).first()
    const files = page.locator('[data-orven-path-dialog="open"]')
    for (const close of ['Escape', 'Batal']) {
      await page.goto(program.origin + '/settings')
      await page.locator('[data-test="setting-row"]').first().locator('[data-test="edit"]').click()
      await form.getByRole('tab', { name: 'Media' }).click()
      await chooser.click()
      await files.waitFor()
      if (close === 'Escape') await page.keyboard.press('Escape')
      else await files.getByRole('button', { name: 'Batal', exact: true }).click()
      await files.waitFor({ state: 'detached' })
      assert.ok(await form.isVisible(), `${close}: the edit dialog closed`)
      await until(() => chooser.evaluate(el => el === document.activeElement), `${close}: the focus back on "Pilih File"`)
      // Tab and Enter stay in the edit dialog: the screen stays.
      for (let i = 0; i < 3; i++) {
        await page.keyboard.press('Tab')
        assert.ok(await form.evaluate(el => el.contains(document.activeElement)), `${close}: Tab ${i + 1} left the edit dialog`)
      }
      assert.equal(await page.evaluate(() => location.pathname), '/settings')
    }
  })

  it('draws its "Folder atas" at "/" plainly weaker than while enabled', async () => {
    await page.setViewportSize(LAPTOP_SIZES[0])
    await openExport()
    const field = dialog().locator('input')
    const up = dialog().locator('[data-orven-path-up]')
    const folder = dialog().locator('[data-orven-path-folder]')
    const contrast = () =>
      up.evaluate(el => [getComputedStyle(el).color, getComputedStyle(el).backgroundColor]).then(([ink, ground]) => contrastRatio(parseColour(ink), parseColour(ground)))
    await field.fill('/usr/')
    await field.press('Enter')
    await until(() => up.isEnabled(), 'a folder with a parent shown')
    assert.ok((await contrast()) >= 4.5, `enabled: ${await contrast()}`)
    await field.fill('/')
    await field.press('Enter')
    await until(async () => (await folder.textContent()) === '/', 'the root shown')
    assert.equal(await up.isEnabled(), false)
    assert.ok((await contrast()) <= 3, `disabled: ${await contrast()}`)
    await page.keyboard.press('Escape')
    await dialog().waitFor({ state: 'detached' })
  })

  it('goes away as cancelled when the screen changes under it', async () => {
    const exports = []
    const count = r => r.url().endsWith('/ipc/db_export_laporan_csv') && exports.push(r)
    page.on('request', count)
    // Into the report by its menu link, so that going back stays in the page.
    await page.goto(program.origin + '/laporan/penjualan-detail')
    await page.locator('.layout-vertical-nav a[href="/laporan/penjualan"]').click()
    await page.waitForFunction(() => location.pathname === '/laporan/penjualan')
    await openExport(false)
    await page.evaluate(() => (window.__samePage = true))
    await page.goBack()
    await page.waitForFunction(() => location.pathname === '/laporan/penjualan-detail')
    assert.equal(await page.evaluate(() => window.__samePage), true, "the page was loaded anew")
    await dialog().waitFor({ state: 'detached' })
    await page.waitForTimeout(300)
    assert.equal(exports.length, 0)
    page.off('request', count)
  })
})

// The contrast of every shown button of the screen that has a text (tabs
// aside: under the glass they lie on the picture behind the page, whose
// colours the measure cannot read), measured as the notices are: its text
// colour against its ground, which is the backgrounds of its ancestors laid
// over white, then its own background (the least readable stop of a
// gradient), its tint and its overlay; the opacity of a faded button thins
// both towards the ground under it.
async function buttonContrasts() {
  const buttons = await page.locator('.layout-page-content .v-btn').evaluateAll(all =>
    all
      .filter(b => b.textContent.trim() && b.getBoundingClientRect().width > 0 && !b.classList.contains('v-tab'))
      .map(b => {
        const ancestors = []
        for (let node = b.parentElement; node; node = node.parentElement) ancestors.push(getComputedStyle(node).backgroundColor)
        const style = getComputedStyle(b)
        const layer = name => {
          const el = b.querySelector(`.v-btn__${name}`)
          return el ? { colour: getComputedStyle(el).backgroundColor, opacity: Number(getComputedStyle(el).opacity) } : { colour: 'rgba(0, 0, 0, 0)', opacity: 0 }
        }
        return {
          text: b.textContent.replace(/\s+/g, ' ').trim(),
          disabled: b.classList.contains('v-btn--disabled'),
          ancestors,
          backgrounds: style.backgroundImage.match(/rgba?\([^)]*\)/g) ?? [style.backgroundColor],
          ink: style.color,
          opacity: Number(style.opacity),
          tint: layer('underlay'),
          overlay: layer('overlay'),
        }
      }),
  )
  return buttons.map(b => {
    let under = { r: 255, g: 255, b: 255, a: 1 }
    for (const layer of b.ancestors.reverse().map(parseColour)) under = laidOver(layer, under)
    const contrastOn = background => {
      let ground = laidOver(parseColour(background), under)
      for (const { colour, opacity } of [b.tint, b.overlay]) ground = laidOver(parseColour(colour), ground, parseColour(colour).a * opacity)
      const ink = laidOver(laidOver(parseColour(b.ink), ground), under, b.opacity)
      return contrastRatio(ink, laidOver(ground, under, b.opacity))
    }
    return {
      text: b.text,
      disabled: b.disabled,
      contrast: Math.min(...b.backgrounds.map(contrastOn)),
      colours: `${b.ink} on ${b.backgrounds.join(' to ')} at opacity ${b.opacity}, under it ${b.ancestors.at(-1)}`,
    }
  })
}

// The contrasts once the buttons have settled: a button just enabled fades
// in over a quarter of a second, and is measured once its fade has ended.
async function settledContrasts() {
  await page.evaluate(() => {
    const fades = document.getAnimations().filter(a => a.effect?.target?.closest?.('.v-btn'))
    return Promise.race([Promise.all(fades.map(a => a.finished.catch(() => {}))), new Promise(r => setTimeout(r, 3000))])
  })
  return buttonContrasts()
}

// The screens that hold such buttons, with a text each shows once drawn.
const BUTTON_SCREENS = [
  ['/dashboards/ecommerce', 'Buka Backup & Data'],
  ['/laporan/penjualan', 'Cetak'],
  ['/keuangan/akuntansi', 'Cetak / PDF'],
  ['/settings/backup', 'Cek Integritas'],
  ['/master/label', 'Simpan Desain'],
]

describe('buttons in every look', () => {
  it('read at 4.5:1 or better while enabled, and plainly weaker while disabled', async () => {
    await page.setViewportSize(LAPTOP_SIZES[0])
    await seed()
    const low = []
    const measured = []
    for (const look of LOOKS) {
      await wearLook(page, look)
      const inLook = []
      // A look is read as the page loads: its first screen loads the page.
      for (const [i, [path, text]] of BUTTON_SCREENS.entries()) {
        if (i === 0) await page.goto(program.origin + path)
        else await showScreen(page, path)
        await page.locator('.layout-page-content .v-btn').filter({ hasText: text }).first().waitFor({ timeout: 20000 })
        await until(async () => (await page.locator('.v-btn--loading').count()) === 0, `the buttons of ${path} ready`, 20000)
        inLook.push(...(await settledContrasts()).map(b => ({ ...b, path })))
      }
      // The report with its end before its start: export and print are disabled.
      await page.evaluate(() =>
        localStorage.setItem('laporan.penjualan', JSON.stringify({ preset: 'kustom', dateStart: '2025-03-01', dateEnd: '2025-02-01', status: 'selesai' })),
      )
      await page.goto(program.origin + '/laporan/penjualan')
      await page.locator('[data-test="export-csv"].v-btn--disabled').waitFor()
      inLook.push(...(await settledContrasts()).filter(b => b.disabled).map(b => ({ ...b, path: 'invalid period' })))
      await page.evaluate(() => localStorage.removeItem('laporan.penjualan'))

      const disabled = inLook.filter(b => b.disabled)
      assert.ok(disabled.length >= 2, `${look.name}: no disabled button measured`)
      for (const b of inLook) {
        const line = `${look.name} / ${b.path} / ${b.text}${b.disabled ? ' (disabled)' : ''}: ${b.contrast.toFixed(2)}`
        measured.push(line)
        if (b.disabled ? !(b.contrast <= 3) : !(b.contrast >= 4.5)) low.push(`${line} (${b.colours})`)
      }
    }
    for (const name of ['Cetak', 'Cetak / PDF', 'Pulihkan dari File...', 'Cek Integritas', 'Backup Sekarang', 'Buka Backup & Data', 'Buka Kasir']) {
      assert.ok(measured.some(line => line.includes(` / ${name}: `)), `${name} measured`)
    }
    assert.deepEqual(low, [])
  })
})

describe('money and narrow spots at laptop sizes', () => {
  for (const size of LAPTOP_SIZES) {
    const at = `${size.width} x ${size.height}`

    it(`at ${at} shows the dashboard's figures, the expense trend and its label each on one line`, async () => {
      await page.setViewportSize(size)
      await seed()
      await page.evaluate(() => localStorage.removeItem('glass_effect'))
      await page.goto(program.origin + '/dashboards/ecommerce')
      const values = page.locator('[data-test="kpi-value"]')
      await until(async () => (await values.allTextContents()).every(t => /^Rp \d/.test(t.trim())) && (await values.count()) === 4, 'the four figures')
      await until(async () => (await values.first().textContent()).trim() === 'Rp 370.370.340', 'the month\'s sales', 20000)
      if (size.width >= 1280) assert.ok(await page.locator('.layout-vertical-nav').evaluate(el => el.getBoundingClientRect().right > 0), 'the menu is open')
      const parts = await page.locator('[data-test="kpi-value"], [data-test="kpi-trend-text"], [data-test="kpi-trend-label"]').all()
      assert.equal(parts.length, 4 + 2 + 2)
      for (const part of parts) {
        assert.ok(await oneLine(part), await part.textContent())
        // Inside its card, not spilling over its edge.
        assert.ok(
          await part.evaluate(el => el.getBoundingClientRect().right <= el.closest('.v-card').getBoundingClientRect().right),
          `${await part.textContent()} inside its card`,
        )
      }
      assert.equal((await page.locator('[data-test="kpi-warning"] [data-test="kpi-trend-text"]').textContent()).trim(), '+Rp 123.456.789')
    })

    it(`at ${at} keeps each money cell of the sale-line detail on one line, a long name to two, and scrolls the table as one`, async () => {
      await page.setViewportSize(size)
      await seed()
      await page.goto(program.origin + '/laporan/penjualan-detail')
      const rows = page.locator('[data-test="baris-row"]')
      await until(async () => (await rows.count()) === 25, 'a page of 25 lines', 20000)
      const cells = await page.locator('[data-test="baris-row"] [data-test="uang"]').all()
      assert.equal(cells.length, 25 * 5)
      for (const cell of cells) assert.ok(await oneLine(cell), await cell.textContent())
      // The long name: two lines at most, the whole name on hover.
      const name = page.locator('[data-test="baris-produk"]').filter({ hasText: 'Minyak Goreng' }).first()
      assert.equal(await name.getAttribute('title'), LONG_NAME)
      const { height, line } = await name.evaluate(el => ({
        height: el.getBoundingClientRect().height,
        line: parseFloat(getComputedStyle(el).lineHeight),
      }))
      assert.ok(height <= 2 * line + 1, `${height} px for lines of ${line} px`)
      // One scroller holds the head and the lines; the page itself does not scroll sideways.
      const table = page.locator('[data-test="detail-table"] .v-table__wrapper')
      assert.equal(await page.evaluate(() => document.scrollingElement.scrollWidth <= window.innerWidth), true)
      await table.evaluate(el => (el.scrollLeft = el.scrollWidth))
      const [head, cell] = await Promise.all(
        [page.locator('[data-test="detail-table"] th').last(), rows.first().locator('td').last()].map(l =>
          l.evaluate(el => el.getBoundingClientRect().toJSON()),
        ),
      )
      const box = await table.evaluate(el => el.getBoundingClientRect().toJSON())
      assert.ok(Math.abs(head.right - cell.right) < 1 && head.right <= box.right + 1, JSON.stringify({ head, cell, box }))
    })

    it(`at ${at} keeps the sort button beside its select, clear of the customizer's button`, async () => {
      await page.setViewportSize(size)
      await page.goto(program.origin + '/laporan/penjualan-detail')
      const sort = page.locator('[data-test="arah"]')
      await sort.waitFor()
      const toggle = page.locator('[data-test="customizer-toggle"]')
      // The customizer's button floats at the right edge of the wider windows only.
      assert.equal(await toggle.count(), size.width >= 1280 ? 1 : 0)
      const rect = l => l.evaluate(el => el.getBoundingClientRect().toJSON())
      const [button, select] = [await rect(sort), await rect(page.locator('[data-test="urutkan"]').first())]
      if (size.width >= 1280) {
        const customizer = await rect(toggle)
        const apart = (a, b) => a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top
        assert.ok(apart(button, customizer), JSON.stringify({ button, customizer }))
      }
      assert.ok(button.left - select.right < 24, JSON.stringify({ button, select }))
    })

    it(`at ${at} shows the report's dates whole with their calendar button`, async () => {
      await page.setViewportSize(size)
      await page.goto(program.origin + '/laporan/penjualan-detail')
      for (const name of ['date-start', 'date-end']) {
        const input = page.locator(`[data-test="${name}"] input`)
        await input.waitFor()
        await until(async () => (await input.inputValue()) !== '', `${name}'s date`)
        // The whole date shows, and the calendar button beside it.
        const shown = await input.evaluate(el => ({ value: el.value, whole: el.scrollWidth <= el.clientWidth }))
        assert.ok(shown.whole, `${name}: ${JSON.stringify(shown)}`)
        assert.equal(await page.locator(`[data-test="${name}"] [aria-label="Pilih tanggal"]`).isVisible(), true)
      }
    })

    it(`at ${at} shows the label screen's price choice whole`, async () => {
      await page.setViewportSize(size)
      await page.goto(program.origin + '/master/label')
      const choice = page.locator('[data-test="label-harga"] .v-select__selection-text')
      await choice.waitFor()
      assert.equal((await choice.textContent()).trim(), 'Harga jual (setelah diskon bila ada)')
      assert.ok(await choice.evaluate(el => el.scrollWidth <= el.clientWidth), 'the choice is cut off')
    })

    for (const collapsed of size.width >= 1280 ? [false, true] : [false]) {
      const menu = collapsed ? ', the menu collapsed,' : ''
      it(`at ${at}${menu} names every bar of the gross-profit chart by product inside its box`, async () => {
        await page.setViewportSize(size)
        await seed()
        await page.evaluate(c => localStorage.setItem('ORVEN POS-isVerticalNavCollapsed', String(c)), collapsed)
        await page.goto(program.origin + '/laporan/laba-kotor')
        await page.locator('[data-test="grouping-produk"]').click()
        const labels = page.locator('[data-test="laporan-chart"] .apexcharts-xaxis-label')
        const named = async () => (await labels.allTextContents()).filter(t => t.trim() !== '')
        await until(async () => (await named()).length === 7, 'seven product labels with a name', 20000)
        const svg = await page.locator('[data-test="laporan-chart"] svg.apexcharts-svg').evaluate(el => el.getBoundingClientRect().toJSON())
        for (const label of await labels.all()) {
          const r = await label.evaluate(el => el.getBoundingClientRect().toJSON())
          const inside = r.left >= svg.left - 0.5 && r.right <= svg.right + 0.5 && r.top >= svg.top - 0.5 && r.bottom <= svg.bottom + 0.5
          assert.ok(inside, `${await label.textContent()}: ${JSON.stringify(r)} outside ${JSON.stringify(svg)}`)
        }
        assert.ok((await named()).some(t => t.startsWith('PRD-1 — Minyak')))
        await page.evaluate(() => localStorage.removeItem('ORVEN POS-isVerticalNavCollapsed'))
      })
    }
  }
})
