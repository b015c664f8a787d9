// Everything clickable reads at 4.5:1 in all six looks, measured from the
// pixels drawn: the buttons, the period chips of the report and list screens
// (chosen and not), the purchase payment's chips, the tabs, the buttons of a
// dialog over the page and the active menu item. A disabled control stays
// plainly weaker (3:1 at most).
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import { LOOKS, sessionForTheTests, startSignedIn, until, wearLook } from './support.mjs'
import { busyShop } from './sales_of_today.mjs'

let program
let page
sessionForTheTests(() => startSignedIn({ viewport: { width: 1366, height: 768 } }), session => ({ program, page } = session))

const CLICKABLE = '.v-btn, .v-chip--link, .v-tab, .layout-vertical-nav .nav-link > a.router-link-exact-active'

// The contrast of each clickable element with a text that shows uncovered in
// the window, from a screenshot: its ground is the colour most of its pixels
// have, its ink the pixel that differs most from that ground.
async function drawnContrasts() {
  // No control is measured under the pointer's hover shade.
  await page.mouse.move(1, 767)
  // Fades end; the endless spinners do not, hence the bound.
  await page.evaluate(() =>
    Promise.race([Promise.all(document.getAnimations().map(a => a.finished.catch(() => {}))), new Promise(r => setTimeout(r, 600))]),
  )
  const shot = (await page.screenshot()).toString('base64')
  return page.evaluate(
    async ([shot, selector]) => {
      const image = new Image()
      image.src = `data:image/png;base64,${shot}`
      await image.decode()
      const canvas = new OffscreenCanvas(image.width, image.height)
      const context = canvas.getContext('2d', { willReadFrequently: true })
      context.drawImage(image, 0, 0)
      const luminance = (r, g, b) => {
        const lin = c => ((c /= 255) <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4)
        return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b)
      }
      const ratio = (x, y) => (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05)
      return [...document.querySelectorAll(selector)]
        .filter(el => el.textContent.trim() && !el.closest('[aria-hidden="true"], .v-navigation-drawer--temporary:not(.v-navigation-drawer--active)'))
        .map(el => ({ el, r: el.getBoundingClientRect() }))
        .filter(({ r }) => r.width > 4 && r.height > 4 && r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight)
        .filter(({ el, r }) => el.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)))
        .map(({ el, r }) => {
          const { data } = context.getImageData(Math.round(r.left) + 1, Math.round(r.top) + 1, Math.round(r.width) - 2, Math.round(r.height) - 2)
          const counts = new Map()
          for (let i = 0; i < data.length; i += 4) {
            const key = ((data[i] >> 3) << 10) | ((data[i + 1] >> 3) << 5) | (data[i + 2] >> 3)
            const c = counts.get(key) ?? { n: 0, r: 0, g: 0, b: 0 }
            c.n++, (c.r += data[i]), (c.g += data[i + 1]), (c.b += data[i + 2])
            counts.set(key, c)
          }
          const most = [...counts.values()].sort((a, b) => b.n - a.n)[0]
          const ground = luminance(most.r / most.n, most.g / most.n, most.b / most.n)
          let contrast = 1
          for (let i = 0; i < data.length; i += 4) contrast = Math.max(contrast, ratio(ground, luminance(data[i], data[i + 1], data[i + 2])))
          return {
            text: (el.closest('.nav-link') ? 'menu: ' : '') + el.textContent.replace(/\s+/g, ' ').trim(),
            disabled: el.matches('.v-btn--disabled, .v-chip--disabled, [disabled]'),
            contrast,
          }
        })
    },
    [shot, CLICKABLE],
  )
}

// The screens and dialogs that hold the clickable controls, each opened from
// the page as it stands.
const SCREENS = purchase => [
  // Its menu item stands at the top of the menu, so the active item is in view.
  { name: 'dashboard', path: '/dashboards/ecommerce', shows: 'Buka Backup & Data' },
  { name: 'sales report', path: '/laporan/penjualan', shows: 'Hari ini' },
  { name: 'sale-line report', path: '/laporan/penjualan-detail', shows: 'Hari ini' },
  { name: 'gross profit', path: '/laporan/laba-kotor', shows: 'Hari ini' },
  { name: 'expenses', path: '/laporan/biaya', shows: 'Hari ini' },
  { name: 'sales list', path: '/penjualan', shows: 'Hari Ini' },
  { name: 'purchase list', path: '/pembelian', shows: 'Hari Ini' },
  { name: 'backup', path: '/settings/backup', shows: 'Backup & Restore' },
  { name: 'accounting', path: '/keuangan/akuntansi', shows: 'Jurnal Umum' },
  {
    name: 'shop settings dialog',
    path: '/settings',
    shows: 'Edit Setting',
    open: () => page.locator('[data-test="setting-row"]').first().locator('[data-test="edit"]').click(),
  },
  {
    name: 'debt payment dialog',
    path: '/keuangan/hutang',
    shows: 'Tutup',
    open: () => page.locator('[data-test="tagihan-table"] tbody tr').first().getByRole('button', { name: 'Bayar' }).click(),
  },
  {
    name: 'purchase payment dialog',
    path: `/pembelian/edit/${purchase}`,
    shows: 'Hutang penuh',
    open: () => page.getByRole('button', { name: 'Update', exact: true }).click(),
  },
]

describe('clickable controls in every look', () => {
  it('read at 4.5:1 or better from their pixels while enabled, and 3:1 at most while disabled', async () => {
    const purchase = await busyShop(program, page)
    const low = []
    const measured = []
    for (const look of LOOKS) {
      await wearLook(page, look)
      for (const screen of SCREENS(purchase)) {
        await page.goto(program.origin + screen.path)
        if (screen.open) {
          await page.locator('.layout-page-content').getByRole('button').first().waitFor({ timeout: 20000 })
          await until(async () => (await page.locator('.v-btn--loading, .v-progress-linear--active').count()) === 0, `${screen.name} loaded`, 20000)
          await screen.open()
          await page.locator('.v-overlay--active').getByText(screen.shows, { exact: true }).first().waitFor({ timeout: 20000 })
          // The dialog's own entrance, drawn through the glass, outlasts its animations' end.
          await page.waitForTimeout(500)
        } else {
          await page.locator('.layout-page-content').getByText(screen.shows, { exact: true }).first().waitFor({ timeout: 20000 })
        }
        await until(async () => (await page.locator('.v-btn--loading, .v-progress-linear--active').count()) === 0, `${screen.name} settled`, 20000)
        for (const c of await drawnContrasts()) {
          const line = `${look.name} / ${screen.name} / ${c.text}${c.disabled ? ' (disabled)' : ''}: ${c.contrast.toFixed(2)}`
          measured.push(line)
          if (c.disabled ? !(c.contrast <= 3) : !(c.contrast >= 4.5)) low.push(line)
        }
      }
    }
    assert.deepEqual(low, [])
    for (const name of ['menu: Dashboard', 'Hari ini', 'Kemarin', 'Bulan lalu', 'Pas', 'Hutang penuh', 'Batal', 'Simpan Perubahan', 'Tutup', 'Backup & Restore', 'CSV', 'Jurnal Umum']) {
      assert.equal(measured.filter(line => line.includes(` / ${name}: `)).length >= LOOKS.length, true, `${name} measured in every look`)
    }
  })
})
