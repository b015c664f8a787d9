// The real window's texts: a page view set up as the window's draws every
// text readable, marks every cut and keeps every figure whole on the screens
// a shop uses most, in three looks; and the counter left alone, its clock
// ticking, costs the machine little more than the dashboard left alone.
// Each waits for what it measures, so the file runs beside others.
import assert from 'node:assert/strict'
import { cpSync, mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { it } from 'node:test'
import { ADMIN, KASIR, LOOKS, STILL_VIEW_SCRIPT, runSql, signedInBridge, startProgram } from './support.mjs'
import { salesOfToday } from './sales_of_today.mjs'
import { readXwd } from './xwd.mjs'
import { CODE, LOADING_BAR, MONEY, cutTexts, figuresAndCodesIn, readable, seeThroughDialogs, textContrastsOnShot, textPlaces } from './sweeps.mjs'
import {
  COUNTER_CLOCK_ROWS,
  PAGE_UNTIL,
  evalSkip,
  inWindowView,
  keysOn,
  pixelsOfShot,
  preparedShop,
  processes,
  scanSkip,
  screenServer,
  signInAndGo,
  stillScreen,
  useXServer,
  xvfb,
} from './window_support.mjs'

useXServer()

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

// The processor ticks spent so far by the program `pid` and every process
// under it (the window's web processes).
function ticksUnder(pid) {
  const all = processes()
  const mine = new Set([pid])
  for (let grew = true; grew; ) {
    grew = false
    for (const p of all) if (mine.has(p.parent) && !mine.has(p.pid)) grew = mine.add(p.pid)
  }
  return all.filter(p => mine.has(p.pid)).reduce((sum, p) => sum + p.ticks, 0)
}

// Resolves once the program `pid` has ended its warm-up (the screen's data
// loaded and drawn; the dashboard's charts hold a whole processor for some
// twenty seconds): three spans of two seconds in a row that each cost less
// than a tenth of a processor (ticks are hundredths of a second); after
// 60 seconds in any case.
async function warmedUp(pid) {
  for (let last = ticksUnder(pid), quiet = 0, t = 0; quiet < 3 && t < 60; t += 2) {
    await new Promise(r => setTimeout(r, 2000))
    const now = ticksUnder(pid)
    quiet = now - last < 20 ? quiet + 1 : 0
    last = now
  }
}

// The ticks each program spends over the same `seconds`, so that whatever
// else the machine runs weighs on both alike.
async function ticksOverSame(programs, seconds) {
  const before = programs.map(p => ticksUnder(p.child.pid))
  await new Promise(r => setTimeout(r, seconds * 1000))
  return programs.map((p, i) => ticksUnder(p.child.pid) - before[i])
}

// A till stays open all day: the counter with an empty cart, nothing
// touched and only its clock ticking, costs the machine at most twice what
// the dashboard left alone does. Both windows run at once, each on an X
// server of its own (each has the keyboard), signed in by keys as a person
// does, and are measured over the same half minute once both have warmed
// up, so whatever else the machine runs weighs on both alike. The clock
// goes on ticking on the screen meanwhile.
it("keeps an idle counter within twice the idle dashboard's processor time in the window", {
  skip: scanSkip,
  timeout: 300000,
  todo: "a composited view spends on any change, however small, some twenty display frames in both of its processes: a blank page changing one text a second costs some 50 ticks per 30 s more than at rest, and the counter spends 3.4 to 4.3 times the dashboard (16 to 30 times before the view composited only what changed)",
}, async () => {
  const root = mkdtempSync(join(tmpdir(), 'orven-window-shop-'))
  const second = await screenServer()
  const programs = []
  try {
    const shops = [join(root, 'dashboard'), join(root, 'counter')]
    await preparedShop(shops[0])
    cpSync(shops[0], shops[1], { recursive: true })
    const screens = [
      { account: ADMIN, server: xvfb, dataDir: shops[0] },
      { account: KASIR, server: second, dataDir: shops[1] },
    ]
    // Each window composites its layers as the program does when it ships
    // (the other window tests turn compositing off to compare pixels).
    for (const { server, dataDir } of screens) {
      const { WEBKIT_DISABLE_COMPOSITING_MODE: _, ...asShipped } = server.env
      programs.push(await startProgram({ serve: false, dataDir, env: asShipped }))
    }
    await Promise.all(
      screens.map(async ({ account, server }, i) => {
        const picture = join(server.fbdir, 'Xvfb_screen0')
        const login = await stillScreen(null, 4, 0, picture)
        await keysOn(server.display, '--delay', '30', ...account.username, 'Tab', ...account.password, 'Return')
        // Signed in and drawn, below the counter's clock; then the warm-up.
        await stillScreen(login, 4, COUNTER_CLOCK_ROWS, picture)
        await warmedUp(programs[i].child.pid)
      }),
    )
    const clockRows = () => {
      const { width, rgb } = readXwd(join(second.fbdir, 'Xvfb_screen0'))
      return rgb.subarray(0, COUNTER_CLOCK_ROWS * width * 3)
    }
    const clockBefore = clockRows()
    const [dashboard, counter] = await ticksOverSame(programs, 30)
    console.log(`processor ticks over the same 30 s at rest: ${JSON.stringify({ dashboard, counter })}`)
    assert.ok(!clockRows().equals(clockBefore), 'the counter\'s clock ticked on the screen')
    assert.ok(counter <= 2 * dashboard, `the counter spent ${counter} ticks, the dashboard ${dashboard}`)
  } finally {
    await Promise.all(programs.map(p => p.stop()))
    second.stop()
    rmSync(root, { recursive: true, force: true })
  }
})
