// The real window's screens: a page view set up as the window's rasterises
// a known label to the same printer bytes as the browser does, keeps money
// on one line and draws an empty date readable at the window's sizes; the
// window opens maximized on a small screen, its customizer answers a real
// click and a restore leaves no process behind. Each waits for what it
// measures, so the file runs beside others.
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { it } from 'node:test'
import { promisify } from 'node:util'
import { ADMIN, STILL_VIEW_SCRIPT, productMakerAs, runSql, signedInBridge, startProgram, startXServer, until } from './support.mjs'
import { GARIS_BYTES, GARIS_DESAIN } from './label_known.mjs'
import { salesOfToday } from './sales_of_today.mjs'
import {
  PAGE_UNTIL,
  clickSkip,
  clicker,
  evalSkip,
  inWindowView,
  keepShot,
  keysOn,
  pixelsOfShot,
  processes,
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
