// Notices in every look: a notice of each kind (success, info, warning,
// error) on a screen under the full glass and on the cashier's edit screen
// under its light glass, and the three-year notice of the sales history, in
// the light, dark and semi-dark themes with glass on and off. Each one's text
// must reach a contrast of 4.5:1 against the colours the browser computed.
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import { callAsSignedIn, runSql, sessionForTheTests, startSignedIn } from './support.mjs'

let program
let page
sessionForTheTests(startSignedIn, session => ({ program, page } = session))

const LOOKS = [
  { name: 'light, glass off', theme: 'light', semiDark: false, glass: 'off' },
  { name: 'light, glass on', theme: 'light', semiDark: false, glass: 'on' },
  { name: 'dark, glass off', theme: 'dark', semiDark: false, glass: 'off' },
  { name: 'dark, glass on', theme: 'dark', semiDark: false, glass: 'on' },
  { name: 'semi-dark, glass off', theme: 'light', semiDark: true, glass: 'off' },
  { name: 'semi-dark, glass on', theme: 'light', semiDark: true, glass: 'on' },
]

const parse = css => {
  const [r, g, b, a = 1] = css.match(/[\d.]+/g).map(Number)
  return { r, g, b, a }
}
const over = (top, under) => ({
  r: top.r * top.a + under.r * (1 - top.a),
  g: top.g * top.a + under.g * (1 - top.a),
  b: top.b * top.a + under.b * (1 - top.a),
  a: 1,
})
const luminance = ({ r, g, b }) => {
  const lin = c => ((c /= 255) <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4)
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b)
}
const ratio = (x, y) => {
  const [hi, lo] = [luminance(x), luminance(y)].sort((a, b) => b - a)
  return (hi + 0.05) / (lo + 0.05)
}

// The contrast of the notice holding `text`: its text colour against its own
// box, the box laid over white and over black where it lets anything through.
async function snackbarContrast(text) {
  const box = page.locator('.v-snackbar__wrapper').filter({ hasText: text })
  await box.waitFor()
  const { fg, bg } = await box.evaluate(el => ({
    fg: getComputedStyle(el.querySelector('.v-snackbar__content')).color,
    bg: getComputedStyle(el).backgroundColor,
  }))
  const ground = parse(bg)
  const white = { r: 255, g: 255, b: 255, a: 1 }
  const black = { r: 0, g: 0, b: 0, a: 1 }
  return Math.min(...[white, black].map(under => ratio(over(parse(fg), under), over(ground, under))))
}

// The contrast of an alert's text against its tint over whatever lies under
// it (the first solid ground among the alert and its ancestors).
async function alertContrast(selector) {
  const { fg, grounds, tint, tintOpacity } = await page.locator(selector).evaluate(el => {
    const grounds = []
    for (let node = el; node && node.nodeType === 1; node = node.parentElement) grounds.push(getComputedStyle(node).backgroundColor)
    const underlay = el.querySelector('.v-alert__underlay')
    return {
      fg: getComputedStyle(el).color,
      grounds,
      tint: underlay ? getComputedStyle(underlay).backgroundColor : 'rgba(0, 0, 0, 0)',
      tintOpacity: underlay ? Number(getComputedStyle(underlay).opacity) : 0,
    }
  })
  let ground = { r: 255, g: 255, b: 255, a: 1 }
  for (const layer of grounds.reverse().map(parse)) ground = over(layer, ground)
  const t = parse(tint)
  ground = over({ ...t, a: t.a * tintOpacity }, ground)
  return ratio(over(parse(fg), ground), ground)
}

async function wearLook(look) {
  await page.evaluate(l => {
    localStorage.setItem('ORVEN POS-theme', l.theme)
    localStorage.setItem('ORVEN POS-isVerticalNavSemiDark', String(l.semiDark))
    localStorage.setItem('glass_effect', l.glass)
  }, look)
}

const refused = route => route.fulfill({ status: 400, contentType: 'application/json', body: JSON.stringify('Uji: ditolak') })

// Four notices on the gift catalogue, a screen under the full glass.
async function catalogueNotices() {
  const found = {}
  await page.goto(program.origin + '/point/hadiah')
  const status = page.locator('[data-test="hadiah-status"] input').first()
  await status.waitFor()
  await status.click()
  found.info = await snackbarContrast('Hadiah dinonaktifkan')
  await page.route('**/ipc/db_save_point_hadiah', refused)
  await status.click()
  found.error = await snackbarContrast('Gagal mengubah status: Uji: ditolak')
  await page.unroute('**/ipc/db_save_point_hadiah')
  await page.getByRole('button', { name: 'Tambah Hadiah', exact: true }).first().click()
  const dialog = page.locator('.v-dialog .v-card')
  await dialog.getByRole('button', { name: 'Tambah Hadiah', exact: true }).click()
  found.warning = await snackbarContrast('Nama hadiah')
  await dialog.getByRole('button', { name: 'Batal' }).click()
  await page.locator('button[title="Edit"]').first().click()
  await dialog.getByRole('button', { name: 'Simpan Perubahan' }).click()
  found.success = await snackbarContrast('Hadiah berhasil diperbarui')
  // Active again, so that the catalogue lists it for the next look.
  runSql(program, 'UPDATE point_hadiah SET is_active = 1')
  return found
}

// Four notices on the edit of a sale, the cashier's light glass: the sale
// read kept waiting (info), refused (error), answered (success), then an
// unknown barcode (warning).
async function cashierNotices() {
  const found = {}
  const detail = '**/ipc/db_get_penjualan_detail_full'
  const edit = () => page.goto(program.origin + '/penjualan/edit/INV-UJI')
  await page.route(detail, () => {})
  await edit()
  found.info = await snackbarContrast('Memuat data transaksi...')
  await page.unroute(detail)
  await page.route(detail, refused)
  await edit()
  found.error = await snackbarContrast('Gagal memuat transaksi: Uji: ditolak')
  await page.unroute(detail)
  await page.route(detail, route =>
    route.fulfill({ contentType: 'application/json', body: JSON.stringify({ id_penjualan: 'INV-UJI', status: 'selesai', items: [] }) }),
  )
  await edit()
  found.success = await snackbarContrast('Data transaksi berhasil dimuat')
  await page.unroute(detail)
  await page.locator('[data-test="kasir-search"] input').focus()
  await page.keyboard.type('1*404404404', { delay: 5 })
  await page.keyboard.press('Enter')
  found.warning = await snackbarContrast('Barcode tidak ditemukan: 404404404')
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('glass-lite')), true)
  return found
}

describe('notices in every look', () => {
  it('keep their colour and a text contrast of at least 4.5:1', async () => {
    await callAsSignedIn(page, 'db_save_point_hadiah', {
      data: { nama_hadiah: 'Payung', deskripsi: '', foto: null, harga_point: 50, stok: 3, is_active: 1 },
    })
    const table = []
    for (const look of LOOKS) {
      await wearLook(look)
      const catalogue = await catalogueNotices()
      const cashier = await cashierNotices()
      await page.goto(program.origin + '/penjualan')
      const threeYears = await alertContrast('[data-test="batas-data"]')
      for (const kind of ['success', 'info', 'warning', 'error']) {
        table.push([look.name, 'screen', kind, catalogue[kind]])
        table.push([look.name, 'cashier', kind, cashier[kind]])
      }
      table.push([look.name, 'three-year notice', 'info', threeYears])
    }
    const low = table.filter(([, , , contrast]) => !(contrast >= 4.5))
    assert.deepEqual(
      low.map(row => `${row[0]} / ${row[1]} / ${row[2]}: ${row[3].toFixed(2)}`),
      [],
    )
    // Each kind keeps a colour of its own.
    const colours = await page.evaluate(() => {
      const s = getComputedStyle(document.querySelector('.v-application'))
      return ['success', 'info', 'warning', 'error'].map(kind => s.getPropertyValue(`--v-theme-notice-${kind}`).trim())
    })
    assert.equal(new Set(colours).size, 4, colours.join(' '))
  })
})
