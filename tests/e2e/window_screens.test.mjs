// The real window's screens: a page view set up as the window's rasterises
// a known label to the same printer bytes as the browser does and draws
// every text readable and every figure whole at the window's sizes; the
// window opens maximized on a small screen, its customizer answers a real
// click, a restore leaves no process behind and an idle counter stays at
// rest. Each waits for what it measures, so the file runs beside others.
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { it } from 'node:test'
import { promisify } from 'node:util'
import {
  ADMIN,
  KASIR,
  LOOKS,
  STILL_VIEW_SCRIPT,
  productMakerAs,
  runSql,
  signedInBridge,
  startProgram,
  startXServer,
  until,
} from './support.mjs'
import { GARIS_BYTES, GARIS_DESAIN } from './label_known.mjs'
import { salesOfToday } from './sales_of_today.mjs'
import { CODE, LOADING_BAR, MONEY, cutTexts, figuresAndCodesIn, readable, seeThroughDialogs, textContrastsOnShot, textPlaces } from './sweeps.mjs'
import {
  COUNTER_CLOCK_ROWS,
  PAGE_UNTIL,
  clickSkip,
  clicker,
  evalSkip,
  inWindowView,
  keepShot,
  keysOn,
  preparedShop,
  pressKeys,
  scanSkip,
  signInAndGo,
  skip,
  smallScreenSkip,
  stillCaret,
  stillScreen,
  useXServer,
  xvfb,
} from './window_support.mjs'
import { readXwd } from './xwd.mjs'
import { xSession } from './x_session.mjs'

useXServer()

// Before the page's own scripts: the receipt printer is "LABEL-58" on 58 mm
// paper, and print requests are kept in the page instead of sent on.
const PRINTER_PRELUDE = `(() => {
  const real = window.fetch.bind(window)
  const json = (value) => new Response(JSON.stringify(value), { status: 200, headers: { 'Content-Type': 'application/json' } })
  window.__printed = []
  window.fetch = async (input, init) => {
    const url = String(typeof input === 'string' ? input : input.url)
    if (url.endsWith('/ipc/print_raw_bytes')) {
      window.__printed.push(JSON.parse(init.body))
      return json('ok')
    }
    const res = await real(input, init)
    if (!url.endsWith('/ipc/db_get_all_settings') || res.status !== 200) return res
    const rows = await res.json()
    rows[0].printer_struk = 'LABEL-58'
    rows[0].lebar_kertas = '58mm'
    return json(rows)
  }
})()`

// Presses "Cetak langsung (thermal)" once the label is listed; answers what
// was sent to the printer and what the screen said.
const PRINT_DIRECTLY = `${PAGE_UNTIL}
  const notice = () => document.querySelector('.v-snackbar .v-snackbar__content')?.textContent.trim() ?? ''
  await until(() => document.querySelector('[data-test="label-info"]')?.textContent.includes('1 label · 1 halaman'), 'the label list')
  document.querySelector('[data-test="label-cetak-langsung"]').click()
  await until(() => notice(), 'a message')
  return JSON.stringify({ printed: window.__printed, notice: notice() })`

it('rasterises a known label in WebKitGTK to the same printer bytes', { skip: evalSkip, timeout: 240000 }, async () => {
  const program = await startProgram()
  try {
    const { call, actorId } = await signedInBridge(program)
    const { unitId, addProduct } = await productMakerAs(call, actorId)
    await addProduct({
      kode_produk: 'LBL-01',
      nama_produk: 'Label Uji',
      satuan: [{ id: null, id_satuan: unitId('PCS'), kode_produk: '2000000000015', harga_beli: 1000, harga_jual: 1500, konversi: 1, diskon: null }],
      stok_awal: 3,
    })
    const [row] = await call('db_label_rows', { search: 'Label Uji', ids: null })
    // Signed in, the known label stored as the default goods design, the label screen on the product.
    const design = `localStorage.setItem('label_templates_v1', JSON.stringify([${JSON.stringify(GARIS_DESAIN)}]))`
    const open = signInAndGo(ADMIN, `/master/label?produk=${row.id_produk}`, design)
    const { printed, notice } = JSON.parse(await inWindowView(program.launchUrl, PRINTER_PRELUDE, [open, PRINT_DIRECTLY]))
    // A tainted canvas would refuse its pixels with a SecurityError, shown as the message.
    assert.equal(notice, '1 label dikirim ke printer "LABEL-58".')
    assert.equal(printed.length, 1)
    assert.equal(printed[0].printerName, 'LABEL-58')
    assert.deepEqual(Buffer.from(printed[0].data), GARIS_BYTES)
  } finally {
    await program.stop()
  }
})

// Measures, once the page shows `count` elements matching `selector`, which
// of them break over more than one line; answers their texts as JSON.
const brokenLines = (selector, count) => `${PAGE_UNTIL}
  const shown = () => [...document.querySelectorAll(${JSON.stringify(selector)})]
  await until(() => shown().length === ${count} && /[1-9]/.test(shown()[0].textContent), ${JSON.stringify(selector)})
  const oneLine = el => {
    const range = document.createRange()
    range.selectNodeContents(el)
    const rects = [...range.getClientRects()].filter(r => r.width > 0)
    return Math.max(...rects.map(r => r.top)) < Math.min(...rects.map(r => r.bottom))
  }
  return JSON.stringify(shown().filter(el => !oneLine(el)).map(el => el.textContent.trim()))`

it('keeps money on one line on the dashboard and in the sale-line detail at both laptop sizes', { skip: evalSkip, timeout: 240000 }, async () => {
  const program = await startProgram()
  try {
    const { call, actorId } = await signedInBridge(program)
    runSql(program, salesOfToday())
    const today = new Date()
    const tanggal = `${today.getFullYear()}-${String(today.getMonth() + 1).padStart(2, '0')}-${String(today.getDate()).padStart(2, '0')}`
    await call('db_create_biaya', { actorId, data: { tanggal, kategori: 'Listrik', keterangan: 'PLN', jumlah: 123456789 } })
    const steps = [
      signInAndGo(ADMIN, '/dashboards/ecommerce'),
      brokenLines('[data-test="kpi-value"], [data-test="kpi-trend-text"], [data-test="kpi-trend-label"]', 8).replace(
        /return (JSON.stringify\(.*\))$/,
        "window.name = $1; return 'navigate:' + location.origin + '/laporan/penjualan-detail'",
      ),
      brokenLines('[data-test="baris-row"] [data-test="uang"]', 125).replace(/return (JSON.stringify\(.*\))$/, 'return JSON.stringify([JSON.parse(window.name), JSON.parse($1)])'),
    ]
    for (const size of ['1366x768', '1024x768']) {
      assert.deepEqual(JSON.parse(await inWindowView(program.launchUrl, '', steps, { size })), [[], []], size)
    }
  } finally {
    await program.stop()
  }
})

// The expense form opened and its date emptied as a person would, until the
// form names it missing: `date` is the field, `filled` what it held.
const EMPTIED_DATE = `${PAGE_UNTIL}
  ;(await until(() => document.querySelector('[data-test="tambah-biaya"]'), 'the add button')).click()
  const form = await until(() => document.querySelector('[data-test="biaya-form"]'), 'the expense form')
  const date = [...form.querySelectorAll('label')].find(l => l.textContent === 'Tanggal').control
  const filled = date.value
  date.value = ''
  date.dispatchEvent(new Event('input', { bubbles: true }))
  await until(() => form.textContent.includes('Wajib diisi'), 'the missing date named')`

it('shows an empty date as empty in the window and names a required one that is missing', { skip: evalSkip, timeout: 240000 }, async () => {
  const program = await startProgram()
  try {
    await signedInBridge(program)
    // What the field holds, how it is drawn and what it says.
    const emptied = `${EMPTIED_DATE}
      return JSON.stringify({ filled: /^\\d{2}\\/\\d{2}\\/\\d{4}$/.test(filled), type: date.type, value: date.value, placeholder: date.placeholder })`
    const stdout = await inWindowView(program.launchUrl, '', [signInAndGo(ADMIN, '/laporan/biaya'), emptied])
    // A text field, never the engine's date input that draws today's date in an empty one.
    assert.deepEqual(JSON.parse(stdout), { filled: true, type: 'text', value: '', placeholder: 'hh/bb/tttt' })
  } finally {
    await program.stop()
  }
})

// The expense form's date, emptied and left (no caret over it), drawn by
// the view: answers its box on the picture.
const EMPTY_DATE_SHOWN = `${EMPTIED_DATE}
  date.blur()
  await until(() => document.getAnimations().every(a => a.playState !== 'running' || a.effect?.getTiming().iterations === Infinity), 'the transitions ended')
  await new Promise(r => setTimeout(r, 500))
  window.__dateBox = date.getBoundingClientRect().toJSON()
  return 'snapshot'`

// The pixels (RGBA) of a box of the view (left, top, width, height) in a
// picture of it, in the page.
async function pixelsOfShot(src, box) {
  const image = new Image()
  image.src = src
  await image.decode()
  const canvas = Object.assign(document.createElement('canvas'), { width: image.width, height: image.height })
  const context = canvas.getContext('2d', { willReadFrequently: true })
  context.drawImage(image, 0, 0)
  const scale = image.width / innerWidth
  return context.getImageData(...box.map(v => Math.round(v * scale))).data
}

// The contrast of the text drawn in the box against the box's own ground:
// the most common colour is the ground, the pixel farthest from it in
// luminance the text's full colour.
const DRAWN_CONTRAST = `
  const r = window.__dateBox
  const data = await (${pixelsOfShot})(shot, [r.left, r.top, r.width, r.height])
  const lum = (red, green, blue) => {
    const c = v => (v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4
    return 0.2126 * c(red) + 0.7152 * c(green) + 0.0722 * c(blue)
  }
  const counts = new Map()
  for (let i = 0; i < data.length; i += 4) {
    const key = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2]
    counts.set(key, (counts.get(key) ?? 0) + 1)
  }
  const ground = [...counts].sort((a, b) => b[1] - a[1])[0][0]
  const g = lum(ground >> 16, (ground >> 8) & 255, ground & 255)
  let best = 1
  for (const key of counts.keys()) {
    const l = lum(key >> 16, (key >> 8) & 255, key & 255)
    best = Math.max(best, (Math.max(l, g) + 0.05) / (Math.min(l, g) + 0.05))
  }
  return JSON.stringify({ contrast: best, pixels: data.length / 4, colours: counts.size })`

it('draws the empty date\'s day-first placeholder at 4.5:1 in the window, glass on and off', { skip: evalSkip, timeout: 300000 }, async () => {
  const program = await startProgram()
  try {
    await signedInBridge(program)
    for (const glass of ['on', 'off']) {
      const signIn = signInAndGo(ADMIN, '/laporan/biaya', `localStorage.setItem('glass_effect', ${JSON.stringify(glass)})`)
      const stdout = await inWindowView(program.launchUrl, STILL_VIEW_SCRIPT, [signIn, EMPTY_DATE_SHOWN, DRAWN_CONTRAST], { size: '1366x768' })
      const { contrast, colours } = JSON.parse(stdout)
      assert.ok(colours > 4, `glass ${glass}: the placeholder is drawn (${colours} colours)`)
      assert.ok(contrast >= 4.5, `glass ${glass}: the placeholder reads at ${contrast.toFixed(2)}:1`)
    }
  } finally {
    await program.stop()
  }
})

// At a window's size, signed in as the Admin, the counter: answers whether
// its total card and its figure show whole inside the view, uncovered.
const COUNTER_TOTAL_SHOWN = `${PAGE_UNTIL}
  await until(() => document.querySelector('[data-test="cart-total"]'), 'the counter')
  await document.fonts.ready
  await new Promise(r => setTimeout(r, 500))
  const shown = el => {
    const r = el.getBoundingClientRect()
    const inside = r.width > 0 && r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight
    return inside && el.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2))
  }
  return JSON.stringify({
    view: [innerWidth, innerHeight],
    shown: ['[data-test="total-card"]', '[data-test="cart-total"]'].filter(s => shown(document.querySelector(s))),
  })`

// On a screen smaller than the window's minimum (1200x700), the minimum gives
// way to the screen's work area: the maximized window is the work area, and
// the counter's total stands inside it.
it('opens maximized inside a 1024x768 screen with a minimum no larger than it, the counter showing its total', { skip: smallScreenSkip, timeout: 240000 }, async () => {
  const small = xSession(() => startXServer('/usr/bin/Xvfb', ['-screen', '0', '1024x768x24']))
  await small.start()
  try {
    const program = await small.program()
    try {
      const [id] = small.windowsTitled('ORVEN POS Offline')
      await until(() => /_NET_WM_STATE_MAXIMIZED_VERT/.test(small.props(id)) && /_NET_WM_STATE_MAXIMIZED_HORZ/.test(small.props(id)), 'the maximized window', 20000)
      // The window manager frames the window: the client inside its frame
      // fills the screen's width and stands inside the screen.
      const inside = g => g.x >= 0 && g.y >= 0 && g.x + g.width <= 1024 && g.y + g.height <= 768
      await until(() => inside(small.geometry(id)) && small.geometry(id).width === 1024, 'the window inside the screen, as wide as it', 20000)
      const geometry = small.geometry(id)
      assert.ok(geometry.height >= 700, JSON.stringify(geometry))
      const [, minWidth, minHeight] = /program specified minimum size: (\d+) by (\d+)/.exec(small.props(id)).map(Number)
      assert.ok(minWidth <= geometry.width && minHeight <= geometry.height, `minimum ${minWidth}x${minHeight} in ${JSON.stringify(geometry)}`)

      // The page at the window's size shows the counter's total (a view of
      // the same engine, which the test can ask where the total stands).
      // On the larger screen without a window manager, which gives a view the size it asks for.
      const steps = [signInAndGo(ADMIN, '/penjualan/kasir'), COUNTER_TOTAL_SHOWN]
      const { view, shown } = JSON.parse(await inWindowView(program.launchUrl, '', steps, { size: `${geometry.width}x${geometry.height}` }))
      assert.deepEqual(view, [geometry.width, geometry.height])
      assert.deepEqual(shown, ['[data-test="total-card"]', '[data-test="cart-total"]'])
    } finally {
      await program.stop()
    }
  } finally {
    small.stop()
  }
})

// The screens the sweeps visit in the window, each with a text it shows once
// drawn; a dialog is opened by the step named.
const SWEEP_SCREENS = [
  { name: 'dashboard', path: '/dashboards/ecommerce', shows: 'Buka Backup & Data' },
  { name: 'cashier', path: '/penjualan/kasir', shows: 'UMUM — Klik untuk pilih member' },
  { name: 'sales report', path: '/laporan/penjualan', shows: 'Hari ini' },
  { name: 'sales list', path: '/penjualan', shows: 'Hari Ini' },
  { name: 'product list', path: '/master/produk', shows: 'Nama Produk' },
  { name: 'backup', path: '/settings/backup', shows: 'Backup & Restore' },
  { name: 'shop settings dialog', path: '/settings', shows: 'Nama Perusahaan', open: 'edit' },
  { name: 'shop settings printer tab', path: '/settings', shows: 'USB/LAN', open: 'printer' },
]
// Two looks in the brand's colour, and the semi-dark glass in a customizer
// colour far from it (the lightest of its swatches).
const SWEEP_LOOKS = [
  { ...LOOKS.find(l => l.name === 'light, glass on'), colour: '#7367F0' },
  { ...LOOKS.find(l => l.name === 'dark, glass off'), colour: '#7367F0' },
  { ...LOOKS.find(l => l.name === 'semi-dark, glass on'), colour: '#28C76F', name: 'semi-dark, glass on, #28C76F' },
]

// The opening of every step: a wait, and the look the next page load wears.
const STEP_HELPERS = `${PAGE_UNTIL}
  const wear = look => {
    localStorage.setItem('ORVEN POS-theme', look.theme)
    localStorage.setItem('ORVEN POS-isVerticalNavSemiDark', String(look.semiDark))
    localStorage.setItem('glass_effect', look.glass)
    localStorage.setItem('ORVEN POS-lightThemePrimaryColor', look.colour)
    localStorage.setItem('ORVEN POS-darkThemePrimaryColor', look.colour)
  }
  const visible = el => el.getClientRects().length > 0
  const showing = (root, text) => [...document.querySelectorAll(root + ' *')].some(el => visible(el) && [...el.childNodes].some(n => n.nodeType === 3 && n.textContent.trim() === text))
  const settled = () => document.querySelectorAll('.v-btn--loading, ${LOADING_BAR}, .v-skeleton-loader').length === 0
`

// Opens the screen (and its dialog), waits for it to be drawn at rest and
// asks for a picture of the window.
const openForSweep = screen => `${STEP_HELPERS}
  ${openScreen(screen)}`

// The body of openForSweep, run after a load of the screen or after a move
// to it inside the page.
const openScreen = screen => `
  await until(() => showing('.layout-page-content', ${JSON.stringify(screen.open ? 'Perusahaan' : screen.shows)}), ${JSON.stringify(screen.name)})
  await until(settled, 'the screen loaded')
  ${
    screen.open
      ? `document.querySelector('[data-test="setting-row"] [data-test="edit"]').click()
  await until(() => showing('.v-overlay--active', 'Edit Setting'), 'the dialog')
  ${screen.open === 'printer' ? `;[...document.querySelectorAll('.v-overlay--active .v-tab')].find(t => t.textContent.trim() === 'Printer').click()` : ''}
  await until(() => showing('.v-overlay--active', ${JSON.stringify(screen.shows)}), ${JSON.stringify(screen.shows)})`
      : ''
  }
  await until(settled, 'the screen at rest')
  // A tab's slide or a dialog's scale runs on the machine's time: the
  // picture waits for every finite transition to end.
  await until(() => document.getAnimations().every(a => a.playState !== 'running' || a.effect?.getTiming().iterations === Infinity), 'the transitions ended')
  // Every text is measured where the picture drew it: the texts' places
  // hold still for half a second first (a chart or a late list moves them).
  const places = ${textPlaces}
  let before = places()
  await until(async () => {
    await new Promise(r => setTimeout(r, 500))
    const now = places()
    const still = now === before
    before = now
    return still
  }, 'the texts in their places')
  await new Promise(r => setTimeout(r, 300))
  return 'snapshot'`

// Measures the picture and the page, keeps the findings in the tab's session
// and goes on to `next` (wearing its look), or answers every finding. Over
// a dialog it first hides the page under it for a second picture (see
// throughDialog).
const measureSweep = (visit, next) => `${STEP_HELPERS}
  const found = JSON.parse(sessionStorage.getItem('sweep') || '[]')
  found.push({
    where: ${JSON.stringify(visit.where)},
    noBlur: document.documentElement.classList.contains('view-no-blur'),
    glass: document.documentElement.classList.contains('app-glass'),
    contrasts: await (${textContrastsOnShot})([shot]),
    cut: (${cutTexts})(),
    figures: (${figuresAndCodesIn})([${JSON.stringify('.layout-page-content, .v-overlay--active .v-overlay__content')}, ${JSON.stringify(MONEY.source)}, ${JSON.stringify(CODE.source)}]),
    seeThrough: (${seeThroughDialogs})(),
  })
  sessionStorage.setItem('sweep', JSON.stringify(found))
  ${visit.open ? `window.__withPage = shot
  window.__scrollingUnder = (${scrollersUnderDialog})()
  document.querySelector('.layout-wrapper').style.visibility = 'hidden'
  await new Promise(r => setTimeout(r, 300))
  return 'snapshot'` : goOn(next, visit)}`

// Whether the sweep goes from `visit` to `next` inside the page, as the
// menu does: the look stays (a new look is read by a load, as at a start),
// the path changes and no dialog was open.
const inPage = (visit, next) => Boolean(visit && next && visit.look === next.look && visit.path !== next.path && !visit.open)

// The step's end: the next screen opened inside the page and its picture
// asked for, or the next look worn and its screen loaded, or the findings.
const goOn = (next, visit) => {
  if (inPage(visit, next)) {
    return `const screenBefore = [...document.querySelectorAll('.page-content-container > *')]
  history.pushState(null, '', ${JSON.stringify(next.path)})
  dispatchEvent(new PopStateEvent('popstate', { state: null }))
  await until(() => screenBefore.some(el => !el.isConnected), 'the screen before replaced')
  ${openScreen(next)}`
  }
  return next
    ? `wear(${JSON.stringify(next.look)}); return 'navigate:' + location.origin + ${JSON.stringify(next.path)}`
    : `return JSON.stringify(JSON.parse(sessionStorage.getItem('sweep')))`
}

// The scrolling boxes under the open dialog that draw a scroll bar of their
// own: the settings list beside its dialog. Answers how many there are.
function scrollersUnderDialog() {
  return [...document.querySelectorAll('.layout-wrapper *')].filter(el => {
    const s = getComputedStyle(el)
    return (/auto|scroll/.test(s.overflowX) && el.scrollWidth > el.clientWidth + 1) || (/auto|scroll/.test(s.overflowY) && el.scrollHeight > el.clientHeight + 1)
  }).length
}

// Whether anything of the page draws through the open dialog: the dialog's
// inside (clear of its rounded edge) in the picture with the page and in
// the one with the page hidden under it. Answers the pixels that differ
// and the box they lie in, on the window.
async function throughDialog([withPage, without], pixelsOf) {
  const pixels = src => pixelsOf(src, [left, top, width, height])
  const r = document.querySelector('.v-overlay--active .v-overlay__content > .v-card').getBoundingClientRect()
  const inset = 16
  const [left, top, width, height] = [Math.round(r.left) + inset, Math.round(r.top) + inset, Math.round(r.width) - 2 * inset, Math.round(r.height) - 2 * inset]
  const [a, b] = [await pixels(withPage), await pixels(without)]
  const found = { pixels: 0, left: Infinity, top: Infinity, right: -Infinity, bottom: -Infinity }
  for (let i = 0; i < a.length; i += 4) {
    if (a[i] === b[i] && a[i + 1] === b[i + 1] && a[i + 2] === b[i + 2]) continue
    const x = left + ((i / 4) % width)
    const y = top + Math.floor(i / 4 / width)
    found.pixels++
    Object.assign(found, { left: Math.min(found.left, x), top: Math.min(found.top, y), right: Math.max(found.right, x + 1), bottom: Math.max(found.bottom, y + 1) })
  }
  return found
}

// After the second picture: notes what drew through the dialog and goes on.
const compareSweep = (visit, next) => `${STEP_HELPERS}
  const found = JSON.parse(sessionStorage.getItem('sweep'))
  found.at(-1).scrollingUnder = window.__scrollingUnder
  found.at(-1).throughDialog = await (${throughDialog})([window.__withPage, shot], ${pixelsOfShot})
  sessionStorage.setItem('sweep', JSON.stringify(found))
  ${goOn(next, visit)}`

it('reads every text at 4.5:1 (large 3:1), marks every cut and keeps money whole on one line in the window, on solid dialogs that nothing draws through, in three looks', { skip: evalSkip, timeout: 1500000 }, async () => {
  const program = await startProgram()
  try {
    const { call, actorId } = await signedInBridge(program)
    runSql(program, salesOfToday())
    const today = new Date().toLocaleDateString('sv-SE')
    await call('db_create_biaya', { actorId, data: { tanggal: today, kategori: 'Listrik', keterangan: 'PLN', jumlah: 123456789 } })
    const visits = SWEEP_LOOKS.flatMap(look => SWEEP_SCREENS.map(screen => ({ ...screen, look, where: `${look.name} / ${screen.name}` })))
    const steps = [signInAndGo(ADMIN, visits[0].path, `${STEP_HELPERS}
      sessionStorage.removeItem('sweep')
      wear(${JSON.stringify(visits[0].look)})`)]
    visits.forEach((visit, i) => {
      if (!inPage(visits[i - 1], visit)) steps.push(openForSweep(visit))
      steps.push(measureSweep(visit, visits[i + 1]))
      if (visit.open) steps.push(compareSweep(visit, visits[i + 1]))
    })
    const found = JSON.parse(await inWindowView(program.launchUrl, STILL_VIEW_SCRIPT, steps, { size: '1366x768', seconds: 1400 }))
    assert.deepEqual(found.map(f => f.where), visits.map(v => v.where))
    const problems = []
    for (const f of found) {
      // Without compositing the view draws no blur: it says so, and the glass falls back to solid surfaces.
      if (!f.noBlur) problems.push(`${f.where}: the page does not know the view draws no blur`)
      for (const bg of f.seeThrough) problems.push(`${f.where}: a dialog lets the page through (${bg})`)
      const through = f.throughDialog
      if (through?.pixels > 0) problems.push(`${f.where}: ${through.pixels} pixels of the page drawn through the dialog in ${through.left},${through.top}-${through.right},${through.bottom}`)
      for (const c of f.contrasts) {
        if (!readable(c)) problems.push(`${f.where} / ${c.text}${c.disabled ? ' (disabled)' : ''}: ${c.contrast.toFixed(2)}`)
      }
      for (const t of f.cut) if (!(t.ellipsis && t.titled)) problems.push(`${f.where}: "${t.text}" cut ${t.ellipsis ? '' : 'without an ellipsis '}${t.titled ? '' : 'without its whole text on hover'}`)
      for (const fig of f.figures) if (!fig.oneLine || !fig.whole) problems.push(`${f.where}: ${fig.text} ${fig.whole ? 'breaks' : 'cut'}`)
    }
    assert.deepEqual(problems, [])
    // Each visit measured its controls, and the figures of the screens that show money.
    for (const f of found) assert.ok(f.contrasts.length > (f.throughDialog ? 5 : 20), `${f.where}: ${f.contrasts.length} texts measured`)
    assert.deepEqual(
      found.filter(f => f.glass).map(f => f.where),
      visits.filter(v => v.look.glass === 'on').map(v => v.where),
      'the glass as each look asks',
    )
    // Each dialog stood over the settings list, which scrolls.
    const dialogs = found.filter(f => 'throughDialog' in f)
    assert.deepEqual(dialogs.map(f => f.where), visits.filter(v => v.open).map(v => v.where))
    for (const f of dialogs) assert.ok(f.scrollingUnder > 0, `${f.where}: no scrolling list under the dialog`)
    for (const where of ['dashboard', 'sales report']) {
      assert.ok(found.filter(f => f.where.endsWith(where)).every(f => f.figures.some(x => x.text.startsWith('Rp'))), `${where}: money measured`)
    }
    // The printer tab's chips, and the coloured figures of the lists and reports.
    const measuredOn = (screen, text) => found.filter(f => f.where.endsWith(` / ${screen}`) && f.contrasts.some(c => c.text === text)).length
    for (const chip of ['USB/LAN', 'A4', 'Laporan']) assert.equal(measuredOn('shop settings printer tab', chip), SWEEP_LOOKS.length, `${chip} measured in each look`)
    for (const [screen, text] of [['sales report', 'Penjualan bersih'], ['cashier', 'TOTAL']]) {
      assert.equal(measuredOn(screen, text), SWEEP_LOOKS.length, `${screen} / ${text} measured in each look`)
    }
  } finally {
    await program.stop()
  }
})

// Notes when the customer display says "cd:ready": it listens from then on.
const DISPLAY_READY_PRELUDE = `
  window.__displayReady = false
  const send = window.fetch.bind(window)
  window.fetch = (url, init) => {
    if (String(url).endsWith(encodeURIComponent('plugin:event|emit')) && JSON.parse(init?.body ?? 'null')?.event === 'cd:ready')
      window.__displayReady = true
    return send(url, init)
  }`

// Once the display listens, shows it each total as the counter sends a cart
// of one line and its payment; answers the figures that break over more
// than one line or run past their box, as JSON.
const DISPLAY_FIGURES = `${PAGE_UNTIL}
  const emit = (event, payload) =>
    fetch('/ipc/' + encodeURIComponent('plugin:event|emit'), {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ event, payload }) })
  const rupiah = n => 'Rp ' + String(n).replace(/\\B(?=(\\d{3})+(?!\\d))/g, '.')
  await until(() => window.__displayReady, 'the display to listen')
  await document.fonts.ready
  const faults = []
  for (const total of [1250000, 2845900, 114229500, 9007199254740991]) {
    const line = { id_produk: 1, id_satuan: 1, nama_produk: 'Minyak Goreng 2 Liter', nama_satuan: 'PCS', qty: 1, harga_jual: total, subtotal: total }
    await emit('cd:cart_update', { items: [line], total, totalDiskon: 0, member: null })
    await emit('cd:payment_open', { bayar: total, total })
    const bayar = () => document.querySelector('[data-test="cd-bayar"]')
    await until(() => bayar()?.textContent.trim() === rupiah(total), rupiah(total))
    await document.fonts.ready
    for (const name of ['cd-total', 'cd-bayar', 'cd-kembalian']) {
      const el = document.querySelector('[data-test="' + name + '"]')
      const range = document.createRange()
      range.selectNodeContents(el)
      const rects = [...range.getClientRects()].filter(r => r.width > 0)
      const oneLine = Math.max(...rects.map(r => r.top)) < Math.min(...rects.map(r => r.bottom))
      const box = el.getBoundingClientRect()
      const inside = range.getBoundingClientRect().right <= box.right + 0.5
      if (!oneLine || !inside) faults.push(rupiah(total) + ' ' + name)
    }
  }
  return JSON.stringify(faults)`

it("keeps the customer display's total and payment on one line at its own sizes up to the largest total", { skip: evalSkip, timeout: 240000 }, async () => {
  const program = await startProgram()
  try {
    const steps = ["return 'navigate:' + location.origin + '/customer-display'", DISPLAY_FIGURES]
    for (const size of ['900x600', '800x600']) {
      assert.deepEqual(JSON.parse(await inWindowView(program.launchUrl, DISPLAY_READY_PRELUDE, steps, { size })), [], size)
    }
  } finally {
    await program.stop()
  }
})

// The box of the customizer's toggle on the screen: the pixels of the brand
// colour in the right 48 columns of the window, around its middle height.
function toggleBox(shot, window) {
  const box = { left: Infinity, top: Infinity, right: -Infinity, bottom: -Infinity }
  const middle = window.y + Math.round(window.height / 2)
  for (let y = middle - 60; y < middle + 60; y++) {
    for (let x = window.x + window.width - 48; x < window.x + window.width; x++) {
      const o = (y * shot.width + x) * 3
      const [r, g, b] = [shot.rgb[o], shot.rgb[o + 1], shot.rgb[o + 2]]
      if (Math.abs(r - 0x73) + Math.abs(g - 0x67) + Math.abs(b - 0xf0) > 40) continue
      Object.assign(box, { left: Math.min(box.left, x), top: Math.min(box.top, y), right: Math.max(box.right, x + 1), bottom: Math.max(box.bottom, y + 1) })
    }
  }
  return box
}

// The share of pixels of a region that differ between two pictures.
function changedShare(a, b, { left, top, right, bottom }) {
  let changed = 0
  for (let y = top; y < bottom; y++) {
    for (let x = left; x < right; x++) {
      const o = (y * a.width + x) * 3
      if (a.rgb[o] !== b.rgb[o] || a.rgb[o + 1] !== b.rgb[o + 1] || a.rgb[o + 2] !== b.rgb[o + 2]) changed++
    }
  }
  return changed / ((right - left) * (bottom - top))
}

// The owner aims at the customizer's toggle on a screen that scrolls (the
// dashboard is longer than the window), where the window's own scroll bar
// stands at the right edge too: the click opens the customizer.
for (const [width, height] of [[1366, 768], [1920, 1080]]) {
  it(`opens the customizer with a real click on its toggle at ${width}x${height}, clear of the window's scroll bar`, { skip: clickSkip, timeout: 240000 }, async () => {
    const screens = mkdtempSync(join(tmpdir(), 'orven-xvfb-'))
    const session = xSession(() => startXServer('/usr/bin/Xvfb', ['-screen', '0', `${width}x${height}x24`, '-fbdir', screens]))
    await session.start()
    const screen = join(screens, 'Xvfb_screen0')
    try {
      // The sign-in form is still once its field is focused, under a caret that holds still.
      const program = await session.program(stillCaret(screens))
      try {
        const [id] = session.windowsTitled('ORVEN POS Offline')
        const login = await stillScreen(null, 4, 0, screen)
        await keysOn(session.display, '--delay', '30', ...ADMIN.username, 'Tab', ...ADMIN.password, 'Return')
        // Signed in, the dashboard shows the toggle; the picture then holds still.
        const window = session.geometry(id)
        const shown = box => box.right - box.left >= 16 && box.bottom - box.top >= 16
        await until(() => shown(toggleBox(readXwd(screen), window)), 'the customizer toggle', 90000).catch(e => {
          keepShot(`window-no-toggle-${width}.png`, readXwd(screen))
          throw e
        })
        const dashboard = await stillScreen(login, 8, 0, screen)
        const toggle = toggleBox(dashboard, window)
        assert.ok(shown(toggle), `the toggle is shown: ${JSON.stringify(toggle)}`)
        const [x, y] = [Math.round((toggle.left + toggle.right) / 2), Math.round((toggle.top + toggle.bottom) / 2)]
        const click = (...more) => promisify(execFile)(clicker, [String(x), String(y), ...more], { env: { ...process.env, DISPLAY: session.display } })
        // The pointer rests on the toggle first (the screen's picture holds
        // the pointer too), then presses.
        await click('--move')
        const aimed = await stillScreen(dashboard, 2, 0, screen)
        await click()
        // The drawer (400 wide) covers the right of the page.
        const right = window.x + window.width
        const drawer = { left: right - 380, top: window.y + 100, right: right - 40, bottom: window.y + window.height - 100 }
        await until(() => changedShare(aimed, readXwd(screen), drawer) > 0.3, `the customizer opened by a click at ${x},${y}`, 30000).catch(e => {
          keepShot(`window-customizer-${width}.png`, readXwd(screen))
          throw e
        })
        keepShot(`window-customizer-${width}.png`, await stillScreen(aimed, 2, 0, screen))
      } finally {
        await program.stop()
      }
    } finally {
      session.stop()
      rmSync(screens, { recursive: true, force: true })
    }
  })
}

// The state and parent of each process from /proc/<pid>/stat (the command
// name may hold spaces and brackets: the fields follow its last bracket).
function processes() {
  const found = []
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue
    let text
    try {
      text = readFileSync(`/proc/${entry}/stat`, 'utf8')
    } catch {
      continue // ended meanwhile
    }
    const fields = text.slice(text.lastIndexOf(')') + 2).split(' ')
    found.push({ pid: Number(entry), name: text.slice(text.indexOf('(') + 1, text.lastIndexOf(')')), state: fields[0], parent: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) })
  }
  return found
}

// A restore restarts the program in place (the same process runs its new
// image): the web processes of the window before it end, and are reaped.
it('leaves no zombie child after a restore restarts the program in the window', { skip, timeout: 240000 }, async () => {
  const program = await startProgram({ serve: false, env: xvfb.env })
  try {
    const { call, command, actorId } = await signedInBridge(program)
    const pid = program.child.pid
    const children = () => processes().filter(p => p.parent === pid)
    await until(() => children().some(p => p.name.startsWith('WebKitWebProces')), 'the window\'s web process', 60000)
    const before = children().map(p => p.pid)
    const backup = await call('db_backup_now', { actorId })
    await call('db_restore_backup', { actorId, path: backup.path, password: null })
    // As the backup screen does once the restore has answered (the answer
    // may be cut off by the restart itself).
    await command('plugin:process|restart').catch(() => {})
    const windowsOpened = () => program.output().split('Jendela utama dibuka').length - 1
    await until(() => windowsOpened() === 2, 'the program restarted into its window', 60000)
    // The new image opens its own window, and every child of the earlier one ends and is reaped.
    await until(() => children().some(p => p.name.startsWith('WebKitWebProces') && !before.includes(p.pid)), 'the new window\'s web process', 60000).catch(() => {
      assert.fail(`no new web process: ${JSON.stringify({ before, now: children() })}\n${program.output()}`)
    })
    await until(() => children().every(p => !before.includes(p.pid)), 'the earlier children gone', 30000).catch(() => {
      assert.fail(`children of the earlier image left: ${JSON.stringify(children().filter(p => before.includes(p.pid)))}`)
    })
    assert.deepEqual(children().filter(p => p.state === 'Z'), [])
  } finally {
    await program.stop()
  }
})

// The processor ticks the program and every process under it (the window's
// web processes) spend over `seconds`, the screen left alone.
async function ticksAtRest(pid, seconds) {
  const under = () => {
    const all = processes()
    const mine = new Set([pid])
    for (let grew = true; grew; ) {
      grew = false
      for (const p of all) if (mine.has(p.parent) && !mine.has(p.pid)) grew = mine.add(p.pid)
    }
    return new Map(all.filter(p => mine.has(p.pid)).map(p => [p.pid, p.ticks]))
  }
  const before = under()
  await new Promise(r => setTimeout(r, seconds * 1000))
  const names = new Map(processes().map(p => [p.pid, p.name]))
  const spent = { all: 0 }
  for (const [p, ticks] of under()) {
    const name = names.get(p) ?? String(p)
    spent[name] = (spent[name] ?? 0) + ticks - (before.get(p) ?? 0)
    spent.all += ticks - (before.get(p) ?? 0)
  }
  return spent
}

// A till stays open all day: the counter with an empty cart, nothing
// touched and only its clock ticking, costs the machine at most twice what
// the dashboard left alone does.
it('keeps an idle counter within twice the idle dashboard\'s processor time in the window', {
  skip: scanSkip,
  timeout: 600000,
  todo: 'each second\'s tick of the counter\'s clock still has the view redraw and composite far more than the figures it changes',
}, async () => {
  const dataDir = mkdtempSync(join(tmpdir(), 'orven-window-shop-'))
  try {
    await preparedShop(dataDir)
    const spent = {}
    for (const [screen, account] of [['dashboard', ADMIN], ['counter', KASIR]]) {
      const program = await startProgram({ serve: false, dataDir, env: xvfb.env })
      try {
        const login = await stillScreen(null, 4)
        await pressKeys('--delay', '30', ...account.username, 'Tab', ...account.password, 'Return')
        // Signed in and drawn; the first seconds still load the screen's data.
        await stillScreen(login, 4, COUNTER_CLOCK_ROWS)
        await new Promise(r => setTimeout(r, 5000))
        spent[screen] = await ticksAtRest(program.child.pid, 30)
      } finally {
        await program.stop()
      }
    }
    console.log(`processor ticks over 30 s at rest: ${JSON.stringify(spent)}`)
    assert.ok(spent.counter.all <= 2 * spent.dashboard.all, JSON.stringify(spent))
  } finally {
    rmSync(dataDir, { recursive: true, force: true })
  }
})
