// Every text shown reads in all six looks and with every colour of the
// customizer, measured from the pixels drawn: 4.5:1, or 3:1 for large text
// (the controls, chips, tabs and the active menu item among them, the
// coloured figures of the lists, reports and dashboard, the column heads,
// the menu's section titles, the fields' labels at rest, the captions and
// the counter's total, the glass drawn as Chromium draws it). A disabled
// control stays plainly weaker (3:1 at most). On each screen and dialog,
// every cut text ends in an ellipsis with its whole text on hover, and
// every money figure stands whole inside its cell.
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import { LOOKS, callAsSignedIn, sessionForTheTests, showScreen, signedInId, startSignedIn, until, wearLook } from './support.mjs'
import { busyShop } from './sales_of_today.mjs'
import { CODE, LOADING_BAR, MONEY, cutTexts, figuresAndCodesIn, readable, textContrastsOnShot, textPlaces } from './sweeps.mjs'

let program
let page
sessionForTheTests(() => startSignedIn({ viewport: { width: 1366, height: 768 } }), session => ({ program, page } = session))

// What the screen shows at rest, once the pointer's hover shade is gone and
// the fades have ended: the contrast of every text (see sweeps.mjs), the
// cut texts, and the money figures and codes.
async function drawnTexts() {
  // No text is measured under the pointer's hover shade.
  await page.mouse.move(1, 767)
  // Fades end; the endless spinners do not, and are not waited for.
  await page.evaluate(() =>
    Promise.race([
      Promise.all(document.getAnimations().filter(a => a.effect?.getTiming().iterations !== Infinity).map(a => a.finished.catch(() => {}))),
      new Promise(r => setTimeout(r, 2000)),
    ]),
  )
  // Every text is measured where the picture drew it: a screen that moved
  // between its picture and its measure (a late list, a busy machine) is
  // taken again.
  let contrasts = null
  for (let tries = 0; contrasts === null; tries++) {
    const before = await page.evaluate(textPlaces)
    const shot = `data:image/png;base64,${(await page.screenshot()).toString('base64')}`
    const measured = await page.evaluate(textContrastsOnShot, [shot])
    if (before === (await page.evaluate(textPlaces)) || tries === 4) contrasts = measured
    else await page.waitForTimeout(300)
  }
  return {
    contrasts,
    cut: await page.evaluate(cutTexts),
    figures: await page.evaluate(figuresAndCodesIn, ['.layout-page-content, .v-overlay--active .v-overlay__content', MONEY.source, CODE.source]),
  }
}

// The customizer's colours besides the brand's own, each worn for the next
// load in the light and the dark theme, on the screens that write in the
// brand's colour (its figures, its chips and buttons, the active menu item).
const CUSTOM_COLOURS = ['#A8AAAE', '#28C76F', '#00CFE8', '#FF9F43', '#EA5455']
const BRAND_SCREENS = new Set(['dashboard', 'product list', 'product form', 'cashier', 'sales report', 'sales list', 'purchase payment dialog'])
const wearColour = colour =>
  page.evaluate(c => {
    localStorage.setItem('ORVEN POS-lightThemePrimaryColor', c)
    localStorage.setItem('ORVEN POS-darkThemePrimaryColor', c)
  }, colour)

// The screens and dialogs the sweep opens, each from the page as it stands.
const SCREENS = purchase => [
  // Its menu item stands at the top of the menu, so the active item is in view.
  { name: 'dashboard', path: '/dashboards/ecommerce', shows: 'Buka Backup & Data' },
  { name: 'product list', path: '/master/produk', shows: 'Produk Nomor 2' },
  { name: 'product form', path: '/master/produk/tambah', shows: 'Simpan Produk' },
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

// The looks and colours the sweep wears, each read by a fresh load of the
// page as at a start, and the screens each visits. The semi-dark looks
// differ from the light ones in the menu alone (its own theme over the same
// page), so they visit the screens whose menu shows each of its states: the
// active item at the top (the dashboard) and an open group with its active
// item under a section title (the sales report); every other text they
// show is the light look's, measured there. A customizer colour changes
// the brand's colour alone, so it visits the screens that write in it.
const SEMI_DARK_SCREENS = new Set(['dashboard', 'sales report'])
const WEARS = [
  ...LOOKS.map(look => ({ look, colour: null, name: look.name, shows: sc => !look.semiDark || SEMI_DARK_SCREENS.has(sc.name) })),
  ...CUSTOM_COLOURS.flatMap(colour =>
    LOOKS.filter(l => l.glass === 'off' && !l.semiDark).map(look => ({ look, colour, name: `${look.name}, ${colour}`, shows: sc => BRAND_SCREENS.has(sc.name) })),
  ),
]

describe('every text in every look and customizer colour', () => {
  it('reads at 4.5:1 (large text 3:1) from its pixels, a disabled control at 3:1 at most, cut texts marked and money whole', async () => {
    const purchase = await busyShop(program, page)
    // A purchase paid in full beside it, so the purchase list shows its "Lunas".
    await callAsSignedIn(page, 'db_insert_pembelian', {
      actorId: await signedInId(page), idSupplier: 1, noFaktur: 'PBL/20251215/0002', diskon: 0, bayar: 3000000, jatuhTempo: null,
      items: [{ id_produk: 2, nama_produk: 'Produk Nomor 2', id_satuan: 1, nama_satuan: 'PCS', konversi: 1, qty: 1, harga_beli: 3000000, harga_jual: 4115226, subtotal: 3000000, id_produk_satuan: null }],
    })
    const problems = []
    const measured = []
    const visits = []
    for (const wear of WEARS) {
      await wearLook(page, wear.look)
      await wearColour(wear.colour ?? '#7367F0')
      let at = null
      for (const screen of SCREENS(purchase).filter(wear.shows)) {
        // A wear's first screen loads the page, which reads the look; so
        // does a screen on the path shown, whose dialog is open.
        if (at === null || at === screen.path) await page.goto(program.origin + screen.path)
        else await showScreen(page, screen.path)
        at = screen.path
        if (screen.open) {
          await page.locator('.layout-page-content').getByRole('button').first().waitFor({ timeout: 20000 })
          await until(async () => (await page.locator(`.v-btn--loading, ${LOADING_BAR}`).count()) === 0, `${screen.name} loaded`, 20000)
          await screen.open()
          await page.locator('.v-overlay--active').getByText(screen.shows, { exact: true }).first().waitFor({ timeout: 20000 })
          // The dialog's own entrance, drawn through the glass, outlasts its animations' end.
          await page.waitForTimeout(500)
        } else {
          await page.locator('.layout-page-content').getByText(screen.shows, { exact: true }).first().waitFor({ timeout: 20000 })
        }
        await until(async () => (await page.locator(`.v-btn--loading, ${LOADING_BAR}`).count()) === 0, `${screen.name} settled`, 20000)
        const { contrasts, cut, figures } = await drawnTexts()
        const where = `${wear.name} / ${screen.name}`
        visits.push(where)
        for (const c of contrasts) {
          const line = `${where} / ${c.text}${c.disabled ? ' (disabled)' : ''}: ${c.contrast.toFixed(2)}`
          measured.push(line)
          if (!readable(c)) problems.push(line)
        }
        for (const t of cut) if (!(t.ellipsis && t.titled)) problems.push(`${where} / "${t.text}" cut ${t.ellipsis ? '' : 'without an ellipsis '}${t.titled ? '' : 'without its whole text on hover'}`)
        for (const f of figures) if (!f.oneLine || !f.whole) problems.push(`${where} / ${f.text} ${f.whole ? 'breaks' : 'cut'}`)
      }
    }
    assert.deepEqual(problems, [])
    // Each text below measured on each visit of its screen: in every look
    // and colour that visits it.
    const texts = [
      ['dashboard', 'menu: Dashboard'],
      ['sales report', 'Hari ini'],
      ['sales report', 'Kemarin'],
      ['sales report', 'Bulan lalu'],
      ['purchase payment dialog', 'Pas'],
      ['purchase payment dialog', 'Hutang penuh'],
      ['purchase payment dialog', 'Batal'],
      ['shop settings dialog', 'Simpan Perubahan'],
      ['debt payment dialog', 'Tutup'],
      ['backup', 'Backup & Restore'],
      ['backup', 'CSV'],
      ['accounting', 'Jurnal Umum'],
      ['expenses', 'aktif'],
      ['shop settings printer tab', 'USB/LAN'],
      ['shop settings printer tab', 'A4'],
      ['shop settings printer tab', 'Laporan'],
      ['sales report', 'Penjualan kotor'],
      ['sales report', 'Rp 0 (0 retur)'],
      ['dashboard', '+0%'],
      ['cashier', 'Kasir Aktif'],
      ['product list', 'Harga Jual'],
      ['product list', 'Rp 4.115.226'],
      ['sales list', 'Kembalian'],
      ['purchase list', 'Lunas'],
      ['sales report', 'Penjualan bersih'],
      ['backup', 'Cadangan, pemulihan, impor data lama, dan CSV. Hanya Admin.'],
      ['dashboard', 'Peringatan nonaktif. Atur stok minimum (ikon pengaturan) agar produk yang hampir habis muncul di sini.'],
      ['cashier', 'TOTAL'],
      ['cashier', 'Rp 0'],
      ['purchase payment dialog', 'Rp 72.000.000'],
    ]
    for (const [screen, text] of texts) {
      const at = visits.filter(where => where.endsWith(` / ${screen}`))
      assert.ok(at.length >= LOOKS.length - 2, `${screen} visited in every look that shows it`)
      for (const where of at) assert.ok(measured.some(line => line.startsWith(`${where} / ${text}: `)), `${where} / ${text} measured`)
    }
  })
})
