// The screens' side of the performance report: every screen of the menu
// and every tab of every screen opened in Chromium on the one-year and the
// five-year shop, as the owner opens them from the menu (the page already
// loaded, the screen's route pushed; a tab clicked), the time to its first
// row and the longest task of the main thread from the opening until the
// screen has settled, each beside its goal. The rows come from the page's own
// menu table and from the tabs each screen draws, so a screen or tab added
// to the page is measured without being listed here. Prints one table;
// asserts nothing. Never part of the tests: `make bench-report` runs it.
//
//   node bench/report/screens.mjs BENCH_BUILD SHOP_FOLDER [--years 1|5] [SCREEN...]
//
// With SCREEN words, only the screens whose label holds one of them are
// opened (`FIFO` opens the FIFO report's screen and its tabs); --years
// measures one shop only.
//
// Each shop in SHOP_FOLDER is readied by the report's own program
// (`orven_bench_report SHOP_FOLDER --screens-shop YEARS`), then opened by the
// program of BENCH_BUILD under --serve, the way the browser tests start it.
import { execFileSync } from 'node:child_process'
import { join, resolve } from 'node:path'
import { appNavItems, isGroup, isHeading } from '../../ui/src/layouts/nav/navItems.js'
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
// A screen's first row: the first row of any of its lists.
const ANY_ROW = 'main [data-test$="-row"]'
// The screens that draw no list of the shop's records (a form, the counter,
// a settings page): measured to their settling alone.
const NO_LIST = { row: null }

// What the menu table cannot say of a screen: a first row of another kind, a
// longer wait, and a step after the opening measured as a row of its own
// (with what it needs done first, unmeasured).
const SCREEN_NOTES = {
  // The program's own day is today, past the shop's year: the dashboard first
  // shows a month without sales, so its month list (the page's year, the
  // shop's) is its first row, and the shop's month chosen there draws the
  // best sellers.
  'dashboards-ecommerce': {
    row: '[data-test="month-select"]',
    then: { label: 'Dashboard, Juni 2025 chosen', row: rowOf('top'), act: chooseShopMonth },
  },
  'laporan-hpp-fifo': { limit: LONG_ANSWER_LIMIT_MS },
  'penjualan-kasir': NO_LIST,
  'penjualan-cek-harga': NO_LIST,
  'pembelian-Formpembelian': NO_LIST,
  'master-label': NO_LIST,
  'point-setting': NO_LIST,
  'point-tukar-hadiah': NO_LIST,
  'settings-tentang': NO_LIST,
  'settings-backup': NO_LIST,
  'stok-kartu': {
    row: '[data-test="produk"]',
    then: { label: 'Kartu Stok, first product chosen', row: '[data-test="saldo-awal"]', act: chooseFirstProduct },
  },
  // Its list is a member's history: the opening draws the member search; the
  // members found are listed first, and the one chosen is measured.
  'point-riwayat': {
    row: '[data-test="member-search"]',
    then: {
      label: 'Riwayat Point, member chosen',
      row: rowOf('riwayat'),
      prepare: searchMembers,
      act: chooseMemberWithPoints,
    },
  },
  // Lists whose rows carry another mark: the promotions' cards and the bills' table rows.
  'master-datapromo': { row: '[data-test="promo-card"]' },
  'keuangan-piutang': { row: '[data-test="tagihan-table"] tbody tr' },
  'keuangan-hutang': { row: '[data-test="tagihan-table"] tbody tr' },
}

// A word of every generated member's name, for the point screens' member search.
const MEMBER_SEARCH = 'Member'

// The menu's screens, each once, in the menu's order.
function menuScreens(items = appNavItems, seen = new Set()) {
  return items.flatMap(item => {
    if (isHeading(item)) return []
    if (isGroup(item)) return menuScreens(item.children, seen)
    if (seen.has(item.to)) return []
    seen.add(item.to)
    return [{ label: item.title, route: item.to, ...SCREEN_NOTES[item.to] }]
  })
}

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

async function searchMembers(page) {
  await page.locator('[data-test="member-search"] input').fill(MEMBER_SEARCH)
  await page.locator('[data-test="member-result"]').first().waitFor()
}

// The first member found whose balance shows points, so one with a history
// (the first found when none shows any).
async function chooseMemberWithPoints(page) {
  const results = page.locator('[data-test="member-result"]')
  const withPoints = await results.evaluateAll(items =>
    items.map(item => /[1-9]/.test(item.querySelector('.v-chip')?.textContent ?? '')),
  )
  await results.nth(Math.max(0, withPoints.indexOf(true))).click()
}

// Every long task of the page, from its start, kept for the measurements.
function watchLongTasks() {
  window.longTasks = []
  new PerformanceObserver(list => {
    for (const e of list.getEntries()) window.longTasks.push({ start: e.startTime, duration: e.duration })
  }).observe({ type: 'longtask', buffered: true })
}

// Waits in the page for `selector` to be drawn, a frame at a time: a row
// counts once a frame has shown it, and only a row the opening drew (the rows
// of the screen left behind are the page's elements from before it, even
// when the next screen's rows replace them in the same frame). Answers the
// time from `start`, or null.
function firstRowAfter({ start, selector, limit }) {
  const before = new Set(document.querySelectorAll(selector))
  return new Promise(done => {
    const look = () => {
      const now = performance.now()
      const shown = [...document.querySelectorAll(selector)].some(el => !before.has(el))
      if (shown) done(now - start)
      else if (now - start > limit) done(null)
      else requestAnimationFrame(look)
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

// A screen without a list (row: null) has no first row: it is measured to
// its settling alone.
async function measure(page, { label, row = ANY_ROW, limit = FIRST_ROW_LIMIT_MS }, act) {
  const start = await now(page)
  const shown = row === null ? null : page.evaluate(firstRowAfter, { start, selector: row, limit })
  await act(page)
  const firstRow = row === null ? null : await shown
  const longest = await longestTaskSince(page, start)
  return { label, firstRow, longest, limit, noList: row === null }
}

const pushRoute = name => page =>
  page.evaluate(to => document.querySelector('#app').__vue_app__.config.globalProperties.$router.push({ name: to }), name)

// The tabs the screen shows (its own, not the menu's), by their text.
const screenTabs = page =>
  page.evaluate(() => [...document.querySelectorAll('main .v-tabs .v-tab')].map(tab => tab.textContent.trim()))

const clickTab = text => page => page.locator('main .v-tabs .v-tab', { hasText: text }).first().click()

const fmtMs = v => (v >= 1000 ? `${(v / 1000).toFixed(2)} s` : `${v.toFixed(0)} ms`)
const fmtLongest = v => (v > LONG_TASK_FLOOR_MS ? fmtMs(v) : `< ${fmtMs(LONG_TASK_FLOOR_MS)}`)

function printTable(rows) {
  const lines = [['Screen', 'First row', 'Goal', 'Longest task', 'Goal']]
  for (const r of rows) {
    lines.push([
      r.label,
      r.failed ?? (r.noList ? 'no list' : r.firstRow === null ? `none in ${fmtMs(r.limit)}` : fmtMs(r.firstRow)),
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

async function measureShop(benchBuild, shopFolder, years, words) {
  const shop = years === 5 ? 'five-year file' : 'one-year file'
  const screens = menuScreens()
  const chosen = s => words.length === 0 || words.some(w => s.label.includes(w))
  const [dataDir, email, password] = execFileSync(
    join(benchBuild, 'orven_bench_report'),
    [shopFolder, '--screens-shop', String(years)],
    { encoding: 'utf8' },
  )
    .trim()
    .split('\n')
  const program = await startProgram({ executable: join(benchBuild, 'orven-pos'), dataDir })
  const browser = await launchBrowser()
  const rows = []
  const add = row => {
    rows.push({ ...row, label: `${row.label} (${shop})` })
    console.error(`  ${row.label}: ${row.noList ? 'no list' : row.firstRow === null ? 'no row' : fmtMs(row.firstRow)}`)
  }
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
      const tabs = []
      try {
        const opened = await measure(page, screen, pushRoute(screen.route))
        if (chosen(screen)) add(opened)
        if (screen.then && opened.firstRow !== null && chosen(screen)) {
          await screen.then.prepare?.(page)
          add(await measure(page, screen.then, screen.then.act))
        }
        tabs.push(...(await screenTabs(page)).slice(1))
      } catch (e) {
        if (chosen(screen)) add({ label: screen.label, failed: `failed: ${e.message.split('\n')[0]}` })
      }
      for (const tab of tabs) {
        const label = `${screen.label}, tab ${tab}`
        if (!chosen({ label })) continue
        try {
          add(await measure(page, { label, limit: screen.limit, ...(screen.row === null ? NO_LIST : {}) }, clickTab(tab)))
        } catch (e) {
          add({ label, failed: `failed: ${e.message.split('\n')[0]}` })
        }
      }
    }
  } finally {
    await browser.close()
    await program.stop()
  }
  return rows
}

async function main() {
  const args = process.argv.slice(2)
  const yearsAt = args.indexOf('--years')
  const onlyYears = yearsAt >= 0 ? Number(args.splice(yearsAt, 2)[1]) : null
  const [benchBuild, shopFolder] = args.slice(0, 2).map(p => resolve(p))
  if (!benchBuild || !shopFolder || (onlyYears !== null && ![1, 5].includes(onlyYears))) {
    console.error('usage: node bench/report/screens.mjs BENCH_BUILD SHOP_FOLDER [--years 1|5] [SCREEN...]')
    process.exit(2)
  }
  const words = args.slice(2)
  const rows = []
  for (const years of onlyYears ? [onlyYears] : [1, 5]) rows.push(...(await measureShop(benchBuild, shopFolder, years, words)))
  printTable(rows)
}

await main()
