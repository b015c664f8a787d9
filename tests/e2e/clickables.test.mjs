// Everything clickable reads at 4.5:1 in all six looks, measured from the
// pixels drawn: the buttons, every chip (the period chips of the report and
// list screens, chosen and not, the purchase payment's chips, the status
// chips of the lists and the printer kinds on the shop settings' Printer
// tab), the tabs, the buttons of a dialog over the page and the active menu
// item. A disabled control stays plainly weaker (3:1 at most). So do the
// small texts of medium emphasis (the sales report's card captions, the
// backup page's subtitle, the dashboard's low-stock notice) and the
// counter's total, the glass drawn as Chromium draws it.
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import { LOOKS, sessionForTheTests, startSignedIn, until, wearLook } from './support.mjs'
import { busyShop } from './sales_of_today.mjs'
import { CLICKABLE, LABEL, contrastsOnShot } from './sweeps.mjs'

let program
let page
sessionForTheTests(() => startSignedIn({ viewport: { width: 1366, height: 768 } }), session => ({ program, page } = session))

// The contrast of each clickable element and each small text that shows
// uncovered in the window, from a screenshot (see sweeps.mjs); a small text
// is named as such.
async function drawnContrasts() {
  // No control is measured under the pointer's hover shade.
  await page.mouse.move(1, 767)
  // Fades end; the endless spinners do not, hence the bound.
  await page.evaluate(() =>
    Promise.race([Promise.all(document.getAnimations().map(a => a.finished.catch(() => {}))), new Promise(r => setTimeout(r, 600))]),
  )
  const shot = `data:image/png;base64,${(await page.screenshot()).toString('base64')}`
  const clickables = await page.evaluate(contrastsOnShot, [shot, CLICKABLE])
  const labels = await page.evaluate(contrastsOnShot, [shot, LABEL])
  return [...clickables, ...labels.map(c => ({ ...c, text: `text: ${c.text}` }))]
}

// The screens and dialogs that hold the clickable controls, each opened from
// the page as it stands.
const SCREENS = purchase => [
  // Its menu item stands at the top of the menu, so the active item is in view.
  { name: 'dashboard', path: '/dashboards/ecommerce', shows: 'Buka Backup & Data' },
  { name: 'cashier', path: '/penjualan/kasir', shows: 'TOTAL' },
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
    name: 'shop settings printer tab',
    path: '/settings',
    shows: 'USB/LAN',
    open: async () => {
      await page.locator('[data-test="setting-row"]').first().locator('[data-test="edit"]').click()
      await page.locator('[data-test="setting-form"]').getByRole('tab', { name: 'Printer' }).click()
    },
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

describe('clickable controls and small texts in every look', () => {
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
    for (const name of ['menu: Dashboard', 'Hari ini', 'Kemarin', 'Bulan lalu', 'Pas', 'Hutang penuh', 'Batal', 'Simpan Perubahan', 'Tutup', 'Backup & Restore', 'CSV', 'Jurnal Umum', 'aktif', 'USB/LAN', 'A4', 'Laporan']) {
      assert.equal(measured.filter(line => line.includes(` / ${name}: `)).length >= LOOKS.length, true, `${name} measured in every look`)
    }
    const labels = [
      ['sales report', 'text: Penjualan kotor'],
      ['backup', 'text: Cadangan, pemulihan, impor data lama, dan CSV. Hanya Admin.'],
      ['dashboard', 'text: Peringatan nonaktif. Atur stok minimum (ikon pengaturan) agar produk yang hampir habis muncul di sini.'],
      ['cashier', 'text: TOTAL'],
      ['cashier', 'text: Rp 0'],
    ]
    for (const [screen, text] of labels) {
      const where = ` / ${screen} / ${text}: `
      assert.equal(measured.filter(line => line.includes(where)).length, LOOKS.length, `${screen} / ${text} measured in every look`)
    }
  })
})
