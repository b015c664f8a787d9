// Notices in every look: a notice of each kind (success, info, warning,
// error) on a screen under the full glass and on the cashier's edit screen
// under its light glass, and the three-year notice of the sales history, in
// the light, dark and semi-dark themes with glass on and off. Each one's text,
// and its close button's label, must reach a contrast of 4.5:1 against the
// colours the browser computed.
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import {
  LOOKS,
  callAsSignedIn,
  contrastRatio,
  laidOver,
  parseColour,
  runSql,
  sessionForTheTests,
  startSignedIn,
  wearLook,
} from './support.mjs'

let program
let page
sessionForTheTests(startSignedIn, session => ({ program, page } = session))

// The contrasts of the notice holding `text`: its text colour, and the label
// of its close button ("Tutup") on the button's own ground, against the
// notice's box, each laid over white and over black where it lets anything
// through. A notice without a close button has its text alone. The wait for
// the notice starts before `action` that shows it: a notice leaves after a few
// seconds, which a busy machine can spend before a wait begun after the action
// first looks.
async function snackbarContrast(text, action) {
  const box = page.locator('.v-snackbar__wrapper').filter({ hasText: text })
  await Promise.all([box.waitFor(), action()])
  const { fg, bg, close } = await box.evaluate(el => {
    const button = el.querySelector('.v-snackbar__actions .v-btn')
    return {
      fg: getComputedStyle(el.querySelector('.v-snackbar__content')).color,
      bg: getComputedStyle(el).backgroundColor,
      close: button && { fg: getComputedStyle(button).color, bg: getComputedStyle(button).backgroundColor },
    }
  })
  const ground = parseColour(bg)
  const white = { r: 255, g: 255, b: 255, a: 1 }
  const black = { r: 0, g: 0, b: 0, a: 1 }
  const worst = (ink, inkGround) =>
    Math.min(
      ...[white, black].map(under => {
        const behind = laidOver(inkGround, laidOver(ground, under))
        return contrastRatio(laidOver(parseColour(ink), behind), behind)
      }),
    )
  const transparent = { r: 0, g: 0, b: 0, a: 0 }
  return { text: worst(fg, transparent), close: close ? worst(close.fg, parseColour(close.bg)) : null }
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
  for (const layer of grounds.reverse().map(parseColour)) ground = laidOver(layer, ground)
  const t = parseColour(tint)
  ground = laidOver({ ...t, a: t.a * tintOpacity }, ground)
  return contrastRatio(laidOver(parseColour(fg), ground), ground)
}

const refused = route => route.fulfill({ status: 400, contentType: 'application/json', body: JSON.stringify('Uji: ditolak') })

// Four notices on the gift catalogue, a screen under the full glass.
async function catalogueNotices() {
  const found = {}
  await page.goto(program.origin + '/point/hadiah')
  const status = page.locator('[data-test="hadiah-status"] input').first()
  await status.waitFor()
  found.info = await snackbarContrast('Hadiah dinonaktifkan', () => status.click())
  await page.route('**/ipc/db_save_point_hadiah', refused)
  found.error = await snackbarContrast('Gagal mengubah status: Uji: ditolak', () => status.click())
  await page.unroute('**/ipc/db_save_point_hadiah')
  await page.getByRole('button', { name: 'Tambah Hadiah', exact: true }).first().click()
  const dialog = page.locator('.v-dialog .v-card')
  found.warning = await snackbarContrast('Nama hadiah', () =>
    dialog.getByRole('button', { name: 'Tambah Hadiah', exact: true }).click(),
  )
  await dialog.getByRole('button', { name: 'Batal' }).click()
  await page.locator('button[title="Edit"]').first().click()
  found.success = await snackbarContrast('Hadiah berhasil diperbarui', () =>
    dialog.getByRole('button', { name: 'Simpan Perubahan' }).click(),
  )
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
  found.info = await snackbarContrast('Memuat data transaksi...', edit)
  await page.unroute(detail)
  await page.route(detail, refused)
  found.error = await snackbarContrast('Gagal memuat transaksi: Uji: ditolak', edit)
  await page.unroute(detail)
  await page.route(detail, route =>
    route.fulfill({ contentType: 'application/json', body: JSON.stringify({ id_penjualan: 'INV-UJI', status: 'selesai', items: [] }) }),
  )
  found.success = await snackbarContrast('Data transaksi berhasil dimuat', edit)
  await page.unroute(detail)
  await page.locator('[data-test="kasir-search"] input').focus()
  await page.keyboard.type('1*404404404', { delay: 5 })
  found.warning = await snackbarContrast('Barcode tidak ditemukan: 404404404', () => page.keyboard.press('Enter'))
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
      await wearLook(page, look)
      const catalogue = await catalogueNotices()
      const cashier = await cashierNotices()
      await page.goto(program.origin + '/penjualan')
      const threeYears = await alertContrast('[data-test="batas-data"]')
      for (const kind of ['success', 'info', 'warning', 'error']) {
        for (const [where, found] of [['screen', catalogue[kind]], ['cashier', cashier[kind]]]) {
          table.push([look.name, where, kind, found.text])
          if (found.close !== null) table.push([look.name, `${where} close`, kind, found.close])
        }
      }
      table.push([look.name, 'three-year notice', 'info', threeYears])
    }
    // Every notice of a screen has its close button, in every look.
    assert.equal(table.filter(([, where]) => where === 'screen close').length, 4 * LOOKS.length)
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

describe('a long refusal', () => {
  // A trigger's name of 104 letters without a space, as a refusal names it.
  const NAME = `trg_${'penjualan_detail_hitung_ulang_'.repeat(4)}`.slice(0, 104)
  const TEXT = `Berkas cadangan ditolak: objek asing ${NAME}`
  const inWindow = r => r.left >= 0 && r.top >= 0 && r.right <= 1366 && r.bottom <= 768

  it('wraps inside the window at 1366 x 768 as a notice with its close button, and as an alert', async () => {
    assert.equal(NAME.length, 104)
    await page.setViewportSize({ width: 1366, height: 768 })
    await page.goto(program.origin + '/settings/backup')
    // The refusal of the integrity check comes back as a notice...
    await page.route('**/ipc/db_integrity_check', route => route.fulfill({ status: 400, contentType: 'application/json', body: JSON.stringify(TEXT) }))
    await page.getByRole('button', { name: 'Cek Integritas' }).click()
    const notice = page.locator('.v-snackbar__wrapper').filter({ hasText: NAME })
    await notice.waitFor()
    assert.ok(inWindow(await notice.evaluate(el => el.getBoundingClientRect().toJSON())), 'the notice runs past the window')
    const close = notice.getByRole('button', { name: 'Tutup' })
    assert.ok(inWindow(await close.evaluate(el => el.getBoundingClientRect().toJSON())), 'the close button is out of the window')
    await close.click()
    // ...and the problems it finds as an alert in the page.
    await page.unroute('**/ipc/db_integrity_check')
    await page.route('**/ipc/db_integrity_check', route => route.fulfill({ contentType: 'application/json', body: JSON.stringify([TEXT]) }))
    await page.getByRole('button', { name: 'Cek Integritas' }).click()
    const alert = page.locator('[data-test="backup-integrity-problems"]')
    await alert.waitFor()
    const across = await alert.evaluate(el => el.getBoundingClientRect().toJSON())
    assert.ok(across.left >= 0 && across.right <= 1366, `the alert runs past the window: ${JSON.stringify(across)}`)
    assert.equal(await page.evaluate(() => document.scrollingElement.scrollWidth <= innerWidth), true)
    await page.unroute('**/ipc/db_integrity_check')
  })
})
