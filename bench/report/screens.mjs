// The screens' side of the performance report: the dashboard, each report
// screen and the stock screens opened in Chromium on the one-year shop, as
// the owner opens them from the menu (the page already loaded, the screen's
// route pushed), the time to its first row and the longest task of the main
// thread from the opening until the screen has settled, each beside its
// goal. Prints one table; asserts nothing. Never part of the tests: `make
// bench-report` runs it.
//
//   node bench/report/screens.mjs BENCH_BUILD SHOP_FOLDER [SCREEN...]
//
// With SCREEN words, only the screens whose label holds one of them are
// opened (`FIFO` opens the FIFO report's screen and its tab).
//
// The one-year shop in SHOP_FOLDER is readied by the report's own program
// (`orven_bench_report SHOP_FOLDER --screens-shop`), then opened by the
// program of BENCH_BUILD under --serve, the way the browser tests start it.
import { execFileSync } from 'node:child_process'
import { join, resolve } from 'node:path'
import { chooseItem, launchBrowser, signInThroughBridge, startProgram } from '../../tests/e2e/support.mjs'

const FIRST_ROW_GOAL_MS = 1000
const LONGEST_TASK_GOAL_MS = 200
// The browser reports a task as long only above this: a screen whose tasks
// all stayed below it has no longest task to show, only this bound.
const LONG_TASK_FLOOR_MS = 50
// A screen without a row by then is shown so, and the run goes on (the FIFO
// report's screen is given longer: its answer holds a row per product).
const FIRST_ROW_LIMIT_MS = 30000
const LONG_ANSWER_LIMIT_MS = 120000
// Settled: no long task begun for this long, and at least this long after the first row.
const QUIET_MS = 1500
const SETTLE_LIMIT_MS = 120000
// The screens open on the month the native report measures, in the shop's year.
const SHOP_DAY = '2025-06-15T10:00:00'

const rowOf = name => `[data-test="${name}-row"]`

// Each screen: its label, its route, what shows its first row, and an
// optional step after it (a tab opened, a product chosen) measured as a
// screen of its own.
const SCREENS = [
  // The program's own day is today, past the shop's year: the dashboard first
  // shows a month without sales, so its month list (the page's year, the
  // shop's) is its first row, and the shop's month chosen there draws the
  // best sellers.
  {
    label: 'Dashboard',
    path: '/dashboards/ecommerce',
    row: '[data-test="month-select"]',
    then: { label: 'Dashboard, Juni 2025 chosen', row: rowOf('top'), act: chooseShopMonth },
  },
  { label: 'Laporan Penjualan', path: '/laporan/penjualan', row: rowOf('transaksi') },
  { label: 'Laporan Penjualan Detail', path: '/laporan/penjualan-detail', row: `${rowOf('baris')}, ${rowOf('grup')}` },
  { label: 'Laba Kotor', path: '/laporan/laba-kotor', row: rowOf('grup') },
  { label: 'Laba Rugi', path: '/laporan/laba-rugi', row: rowOf('statement') },
  {
    label: 'HPP & Persediaan FIFO',
    path: '/laporan/hpp-fifo',
    row: rowOf('hpp'),
    limit: LONG_ANSWER_LIMIT_MS,
    then: { label: 'HPP & Persediaan FIFO, tab Nilai Persediaan', row: rowOf('stok'), act: clickOn('[data-test="tab-stok"]') },
  },
  { label: 'Biaya', path: '/laporan/biaya', row: rowOf('biaya') },
  { label: 'Akuntansi (jurnal)', path: '/keuangan/akuntansi', row: rowOf('jurnal') },
  { label: 'Stok Opname', path: '/stok/opname', row: rowOf('stok') },
  { label: 'Mutasi Stok', path: '/stok/mutasi', row: rowOf('mutasi') },
  {
    label: 'Kartu Stok (opened)',
    path: '/stok/kartu',
    row: '[data-test="produk"]',
    then: { label: 'Kartu Stok, first product chosen', row: '[data-test="saldo-awal"]', act: chooseFirstProduct },
  },
  { label: 'Riwayat Harga', path: '/stok/riwayat-harga', row: rowOf('riwayat') },
]

function clickOn(selector) {
  return page => page.locator(selector).click()
}

function chooseShopMonth(page) {
  return chooseItem(page, page.locator('[data-test="month-select"]'), 'Juni 2025')
}

async function chooseFirstProduct(page) {
  await page.locator('[data-test="produk"] input').click()
  await page.locator('.v-overlay--active .v-list-item').first().click()
}

// Every long task of the page, from its start, kept for the measurements.
function watchLongTasks() {
  window.longTasks = []
  new PerformanceObserver(list => {
    for (const e of list.getEntries()) window.longTasks.push({ start: e.startTime, duration: e.duration })
  }).observe({ type: 'longtask', buffered: true })
}

// Waits in the page for `selector` to be drawn, a frame at a time: a row
// counts once a frame has shown it, and a row of the screen left behind
// (shown until the next one replaces it) only once it has gone. Answers the
// time from `start`, or null.
function firstRowAfter({ start, selector, limit }) {
  return new Promise(done => {
    let gone = !document.querySelector(selector)
    const look = () => {
      const now = performance.now()
      const shown = document.querySelector(selector) !== null
      if (gone && shown) done(now - start)
      else if (now - start > limit) done(null)
      else {
        gone ||= !shown
        requestAnimationFrame(look)
      }
    }
    requestAnimationFrame(look)
  })
}

const now = page => page.evaluate(() => performance.now())

// The page's calls of the bridge still unanswered (the event stream never
// ends, so it is not one): a screen has settled only once its answers are in,
// or one arriving late would count against the next screen.
const unanswered = new Set()
function followRequests(page) {
  page.on('request', r => new URL(r.url()).pathname.startsWith('/ipc/') && unanswered.add(r))
  page.on('requestfinished', r => unanswered.delete(r))
  page.on('requestfailed', r => unanswered.delete(r))
}

// The longest task begun since `start`, once every request is answered and
// no task has begun for QUIET_MS.
async function longestTaskSince(page, start) {
  const settleEnd = Date.now() + SETTLE_LIMIT_MS
  await page.waitForTimeout(QUIET_MS)
  for (;;) {
    const { last, at } = await page.evaluate(() => ({
      last: window.longTasks.reduce((end, t) => Math.max(end, t.start + t.duration), 0),
      at: performance.now(),
    }))
    const quiet = at - last >= QUIET_MS && unanswered.size === 0
    if (quiet || Date.now() > settleEnd) break
    await page.waitForTimeout(Math.max(100, QUIET_MS - (at - last)))
  }
  return page.evaluate(s => window.longTasks.filter(t => t.start >= s).reduce((m, t) => Math.max(m, t.duration), 0), start)
}

async function measure(page, { label, row, limit = FIRST_ROW_LIMIT_MS }, act) {
  const start = await now(page)
  const shown = page.evaluate(firstRowAfter, { start, selector: row, limit })
  await act(page)
  const firstRow = await shown
  const longest = await longestTaskSince(page, start)
  return { label, firstRow, longest, limit }
}

const pushRoute = path => page =>
  page.evaluate(to => document.querySelector('#app').__vue_app__.config.globalProperties.$router.push(to), path)

const fmtMs = v => (v >= 1000 ? `${(v / 1000).toFixed(2)} s` : `${v.toFixed(0)} ms`)
const fmtLongest = v => (v > LONG_TASK_FLOOR_MS ? fmtMs(v) : `< ${fmtMs(LONG_TASK_FLOOR_MS)}`)

function printTable(rows) {
  const lines = [['Screen (one-year file)', 'First row', 'Goal', 'Longest task', 'Goal']]
  for (const r of rows) {
    lines.push([
      r.label,
      r.failed ?? (r.firstRow === null ? `none in ${fmtMs(r.limit)}` : fmtMs(r.firstRow)),
      `<= ${fmtMs(FIRST_ROW_GOAL_MS)}`,
      r.failed ? '-' : fmtLongest(r.longest),
      `<= ${fmtMs(LONGEST_TASK_GOAL_MS)}`,
    ])
  }
  const widths = lines[0].map((_, c) => Math.max(...lines.map(l => l[c].length)))
  const line = cells => `| ${cells.map((cell, c) => cell.padEnd(widths[c])).join(' | ')} |`
  console.log(line(lines[0]))
  console.log(line(widths.map(w => '-'.repeat(w))))
  for (const l of lines.slice(1)) console.log(line(l))
}

async function main() {
  const [benchBuild, shopFolder] = process.argv.slice(2, 4).map(p => resolve(p))
  if (!benchBuild || !shopFolder) {
    console.error('usage: node bench/report/screens.mjs BENCH_BUILD SHOP_FOLDER [SCREEN...]')
    process.exit(2)
  }
  const words = process.argv.slice(4)
  const screens = SCREENS.filter(s => words.length === 0 || words.some(w => s.label.includes(w)))
  const [dataDir, email, password] = execFileSync(join(benchBuild, 'orven_bench_report'), [shopFolder, '--screens-shop'], {
    encoding: 'utf8',
  })
    .trim()
    .split('\n')
  const program = await startProgram({ executable: join(benchBuild, 'orven-pos'), dataDir })
  const browser = await launchBrowser()
  const rows = []
  try {
    const context = await browser.newContext({ viewport: { width: 1366, height: 768 } })
    await context.addInitScript(watchLongTasks)
    const page = await context.newPage()
    followRequests(page)
    await page.clock.setFixedTime(new Date(SHOP_DAY))
    await page.goto(program.launchUrl)
    await signInThroughBridge(page, { username: email, password })
    await page.goto(program.origin + '/settings/tentang')
    await page.waitForLoadState('networkidle')
    for (const screen of screens) {
      try {
        const opened = await measure(page, screen, pushRoute(screen.path))
        rows.push(opened)
        console.error(`  ${screen.label}: ${opened.firstRow === null ? 'no row' : fmtMs(opened.firstRow)}`)
        if (screen.then && opened.firstRow !== null) rows.push(await measure(page, screen.then, screen.then.act))
      } catch (e) {
        rows.push({ label: screen.label, failed: `failed: ${e.message.split('\n')[0]}` })
      }
    }
  } finally {
    await browser.close()
    await program.stop()
  }
  printTable(rows)
}

await main()
