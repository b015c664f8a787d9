// Starts the program on a temporary data folder and drives Debian's Chromium
// against it: its headless shell, which draws pages as the full browser does
// without the full browser's window machinery, at about half the processor
// time a page. playwright-core comes from the page's own packages.
import assert from 'node:assert/strict'
import { execFileSync, spawn } from 'node:child_process'
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import { createServer } from 'node:net'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, before } from 'node:test'

const require = createRequire(new URL('../../ui/package.json', import.meta.url))
export const { chromium } = require('playwright-core')

export const exe = process.env.ORVEN_EXE || new URL('../../build/orven-pos', import.meta.url).pathname

const chromiumPath = '/usr/lib/chromium/chromium-headless-shell'

export const chromiumFlags = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--disable-quic',
  '--no-first-run',
]

export function freePort() {
  return new Promise((resolve, reject) => {
    const s = createServer()
    s.once('error', reject)
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address()
      s.close(() => resolve(port))
    })
  })
}

// Runs `orven-pos` (or the given build of it) with the given flags until it
// prints its launch address. Test files run side by side, so another program
// may take the free port found here before this one binds it: a start that
// ends before its address is tried again, on a new port and data folder.
export async function startProgram(options = {}) {
  for (let attempt = 1; ; attempt++) {
    try {
      return await startOnce(options)
    } catch (e) {
      if (!e.ended || attempt === 3) throw e
    }
  }
}

// `dataDir` runs it on a data folder the caller made and removes (say, one an
// earlier program prepared) instead of a new one.
async function startOnce({ serve = true, env = {}, executable = exe, dataDir: given = null } = {}) {
  const root = mkdtempSync(join(tmpdir(), 'orven-e2e-'))
  const dataDir = given ?? join(root, 'data')
  const home = join(root, 'home')
  const port = await freePort()
  const args = [...(serve ? ['--serve'] : []), '--port', String(port), '--data-dir', dataDir]
  const child = spawn(executable, args, {
    env: { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, '.config'), ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  })
  let output = ''
  let launched = false
  const launchUrl = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no launch address; output:\n${output}`)), 30000)
    const seen = chunk => {
      output += chunk
      const m = output.match(/http:\/\/127\.0\.0\.1:\d+\/launch\/[0-9a-f]+/)
      if (m) {
        clearTimeout(timer)
        launched = true
        resolve(m[0])
      }
    }
    child.stdout.on('data', seen)
    child.stderr.on('data', seen)
    child.once('exit', code => {
      clearTimeout(timer)
      if (!launched) rmSync(root, { recursive: true, force: true })
      reject(Object.assign(new Error(`program ended with ${code}:\n${output}`), { ended: true }))
    })
  })
  const origin = `http://127.0.0.1:${port}`
  return {
    child,
    launchUrl,
    origin,
    port,
    dataDir,
    home,
    token: launchUrl.split('/').pop(),
    // Everything the program has printed so far (a restart prints its address again).
    output: () => output,
    async stop() {
      if (child.exitCode === null) {
        const ended = new Promise(r => child.once('exit', r))
        child.kill('SIGTERM')
        await ended
      }
      rmSync(root, { recursive: true, force: true })
    },
  }
}

// Runs `sql` on the program's database with the sqlite3 shell, waiting up to
// five seconds for a write of the program to end; answers the rows the
// statements print, "|" between columns.
export function runSql(program, sql) {
  const out = execFileSync('sqlite3', ['-cmd', '.timeout 5000', join(program.dataDir, 'pos.db'), sql], { encoding: 'utf8' })
  return out.trim() === '' ? [] : out.trim().split('\n')
}

// The page's "auto" glass follows the processor count it is told, so the same
// test drew the glass on an eight-processor machine and not on a
// two-processor one. Every page of the tests is told two processors, on any
// machine: "auto" means no glass everywhere (a fifth less drawing for the
// browser), and the tests of the glass turn it on by name.
const twoProcessors = () => Object.defineProperty(Navigator.prototype, 'hardwareConcurrency', { get: () => 2 })

// Pages of the tests are measured at rest: a dialog measured while it still
// scales in sits a pixel or two off on a busy machine and not on a quiet one.
// The page is told that its user asks for reduced motion (the components then
// open their dialogs and menus without an entrance), and every CSS transition
// and animation takes no time, so what a test reads is what the page shows
// once it has settled, however slowly the machine draws.
const noMotionCss =
  '*, *::before, *::after { transition-duration: 0s !important; transition-delay: 0s !important;' +
  ' animation-duration: 0s !important; animation-delay: 0s !important; scroll-behavior: auto !important; }'
const stillPage = css => {
  const add = () => {
    const style = document.createElement('style')
    style.dataset.test = 'no-motion'
    style.textContent = css
    document.head.appendChild(style)
  }
  if (document.head) add()
  else new MutationObserver((_, observer) => document.head && (observer.disconnect(), add())).observe(document, { childList: true, subtree: true })
}

// The same as a script of its own, for the views of the window tests.
export const STILL_PAGE_SCRIPT = `(${stillPage})(${JSON.stringify(noMotionCss)})`
// The same with the text caret hidden, for views compared picture against
// picture: a focused field's caret may be drawn in one of a pair and not in
// the other, though nothing of the page differs.
export const STILL_VIEW_SCRIPT = `(${stillPage})(${JSON.stringify(`${noMotionCss} * { caret-color: transparent !important; }`)})`

export async function launchBrowser() {
  const browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args: chromiumFlags })
  const newContext = browser.newContext.bind(browser)
  browser.newContext = async options => {
    // The zone tools/e2e.sh chose for the run, the program's as well.
    const zone = process.env.TZ ? { timezoneId: process.env.TZ } : {}
    const context = await newContext({ reducedMotion: 'reduce', ...zone, ...options })
    await context.addInitScript(twoProcessors)
    await context.addInitScript(stillPage, noMotionCss)
    return context
  }
  return browser
}

// Goes to `path` as the menu does, without a new load of the page (the look
// and the menu's state stay what the last load read): a load costs the page's
// whole start, several times the screen's own drawing. Returns once the
// screen shown before is gone. A screen shown already is loaded again, as the
// menu would not leave it.
export async function showScreen(page, path) {
  const at = new URL(page.url())
  if (at.pathname + at.search === path) {
    await page.goto(at.origin + path)
    return
  }
  await page.evaluate(to => {
    window.screenBefore = [...document.querySelectorAll('.page-content-container > *')]
    history.pushState(null, '', to)
    dispatchEvent(new PopStateEvent('popstate', { state: null }))
  }, path)
  await until(() => page.evaluate(() => window.screenBefore.some(el => !el.isConnected)), `${path} replaced the screen before`, 20000)
}

// A browser page that has opened the launch address (and so holds the cookie).
export async function openPage(browser, program, path = '/') {
  const context = await browser.newContext()
  const page = await context.newPage()
  await page.goto(program.launchUrl)
  if (path !== '/') await page.goto(program.origin + path)
  return { context, page }
}

export const ADMIN = { username: 'admin', password: 'Rahasia123!' }

// Finishes the first-run setup through the bridge (once per program, with the
// Admin above) and signs `account` in as the sign-in screen would: ticket and
// session record.
export async function signInThroughBridge(page, account = ADMIN) {
  const error = await page.evaluate(
    async ({ account, admin }) => {
      const post = (name, args) =>
        fetch('/ipc/' + name, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(args) })
      const status = await (await post('db_setup_status', {})).json()
      if (status.needs_setup) {
        const res = await post('db_setup_initialize', {
          data: { nama_toko: 'Toko Uji', admin_nama: 'Admin Uji', admin_username: admin.username, admin_password: admin.password },
        })
        if (res.status !== 200) return 'setup: ' + (await res.text())
      }
      const res = await post('db_login_user', { identifier: account.username, password: account.password })
      if (res.status !== 200) return 'login: ' + (await res.text())
      localStorage.setItem('userActorTicket', res.headers.get('X-Orven-Actor-Ticket'))
      localStorage.setItem('userData', JSON.stringify(await res.json()))
      return null
    },
    { account, admin: ADMIN },
  )
  assert.equal(error, null)
}

export const signInAdmin = page => signInThroughBridge(page, ADMIN)

// The bridge as a tool outside any page uses it, the secret in a header:
// finishes the first-run setup (once per program, with the Admin above) and
// signs `account` in. Answers the account's id, `command(name, args)`
// answering { status, body } and `call(name, args)` answering the JSON or
// throwing the refusal, both sent as that account.
export async function signedInBridge(program, account = ADMIN) {
  const post = (name, args, headers = {}) =>
    fetch(`${program.origin}/ipc/${name}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Orven-Token': program.token, ...headers },
      body: JSON.stringify(args),
    })
  const status = await (await post('db_setup_status', {})).json()
  if (status.needs_setup) {
    const res = await post('db_setup_initialize', {
      data: { nama_toko: 'Toko Uji', admin_nama: 'Admin Uji', admin_username: ADMIN.username, admin_password: ADMIN.password },
    })
    assert.equal(res.status, 200, 'setup: ' + (await res.text()))
  }
  const login = await post('db_login_user', { identifier: account.username, password: account.password })
  assert.equal(login.status, 200, 'login')
  const ticket = login.headers.get('X-Orven-Actor-Ticket')
  const command = async (name, args = {}) => {
    const res = await post(name, args, { 'X-Orven-Actor': ticket })
    return { status: res.status, body: JSON.parse((await res.text()) || 'null') }
  }
  const call = async (name, args = {}) => bodyOrThrow(name, await command(name, args))
  return { actorId: (await login.json()).id, command, call }
}

// What the user menu's Logout leaves behind, without depending on the navbar.
export async function signOut(page) {
  await page.evaluate(() => {
    for (const key of ['userData', 'isLoggedIn', 'userAbilities', 'userActorTicket']) localStorage.removeItem(key)
  })
}

// Waits until `check` (sync or async) holds, failing with `what` after `ms`.
export async function until(check, what, ms = 5000) {
  for (const end = Date.now() + ms; Date.now() < end; ) {
    if (await check()) return
    await new Promise(r => setTimeout(r, 50))
  }
  assert.fail('waited in vain for: ' + what)
}

// A pattern that matches the text itself, whatever characters it holds.
export const exactly = text => new RegExp(`^\\s*${text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}\\s*$`)

// Picks the item whose text is `text` from the menu of a select of the
// component set; `inSelect` is the select or any element inside it. On a busy
// machine a pick has been seen to wait in vain for its item after one press of
// the field. Each press opens or shuts the menu, so the field is pressed again
// only while the menu is shut; a failure names what the open menus held.
export async function chooseItem(page, inSelect, text) {
  const select = inSelect.locator('xpath=ancestor-or-self::*[contains(concat(" ", @class, " "), " v-select ")][1]')
  const item = page.locator('.v-overlay--active .v-list-item').filter({ hasText: exactly(text) })
  const menuOpen = async () => /\bv-select--active-menu\b/.test(await select.getAttribute('class'))
  for (let press = 1; press <= 4; press++) {
    if (!(await menuOpen())) await select.locator('.v-field').first().click()
    const shows = await item.waitFor({ timeout: 5000 }).then(() => true, () => false)
    if (shows) return item.click()
  }
  const shown = await page.locator('.v-overlay--active .v-list-item').allInnerTexts()
  assert.fail(`no item "${text}" in the menu (open: ${await menuOpen()}; items: ${JSON.stringify(shown)})`)
}

// A barcode scanner's burst: `text`'s keys and the Enter after them, stamped
// `gap` ms apart as the scanner sends them. The page tells a scan from typing
// by its keys' time stamps; keys typed by Playwright are stamped as each is
// sent, after the page has answered the one before, so on a loaded machine a
// scan typed that way arrives at a person's pace. Sent in one go, in order.
const scanners = new WeakMap()
export async function scanKeys(page, text, { gap = 5 } = {}) {
  if (!scanners.has(page)) scanners.set(page, page.context().newCDPSession(page))
  const cdp = await scanners.get(page)
  const start = Date.now() / 1000
  const keys = [...text].map(ch => ({ key: ch, text: ch, code: /\d/.test(ch) ? `Digit${ch}` : '' }))
  keys.push({ key: 'Enter', text: '\r', code: 'Enter', windowsVirtualKeyCode: 13 })
  const sent = keys.flatMap(({ text: typed, ...key }, i) => {
    const timestamp = start + (i * gap) / 1000
    return [
      cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', text: typed, timestamp, ...key }),
      cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', timestamp, ...key }),
    ]
  })
  await Promise.all(sent)
}

// Prints the times (in milliseconds) from each scan's Enter to the unit
// dialog, as median and max: a figure to compare, never a pass mark.
export function printScanTimes(where, times) {
  const sorted = [...times].sort((a, b) => a - b)
  const mid = Math.floor(sorted.length / 2)
  const median = sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2
  const ms = v => `${v.toFixed(1)} ms`
  console.log(`${where}: Enter to unit dialog over ${times.length} scans: median ${ms(median)}, max ${ms(sorted.at(-1))}`)
}

// A one-pixel PNG.
export const ONE_PIXEL_PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
)

// A new temporary folder holding the PNG above as `name`, for the in-page
// file dialog to pick; answers the folder, which the test removes.
export function folderWithPicture(name) {
  const folder = mkdtempSync(join(tmpdir(), 'orven-e2e-picture-'))
  writeFileSync(join(folder, name), ONE_PIXEL_PNG)
  return folder
}

// A command as the signed-in page sends it, answered as { status, body }
// (body null for an empty answer).
export function pageCommand(page, name, args) {
  return page.evaluate(
    async ({ name, args }) => {
      const res = await fetch('/ipc/' + name, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Orven-Actor': localStorage.getItem('userActorTicket') },
        body: JSON.stringify(args),
      })
      const text = await res.text()
      return { status: res.status, body: text === '' ? null : JSON.parse(text) }
    },
    { name, args },
  )
}

// One bridge call as the signed-in user of the page; answers the JSON or
// throws the refusal with the command's name.
export async function callAsSignedIn(page, name, args) {
  return bodyOrThrow(name, await pageCommand(page, name, args))
}

// The JSON of an answer { status, body }, or the refusal thrown with the command's name.
function bodyOrThrow(name, answer) {
  if (answer.status !== 200) throw new Error(`${name}: ${JSON.stringify(answer.body)}`)
  return answer.body
}

// callAsSignedIn as a function of the command alone.
const signedInCaller = page => (name, args) => callAsSignedIn(page, name, args)

// The signed-in user's id.
export const signedInId = page => page.evaluate(() => JSON.parse(localStorage.getItem('userData')).id)

// The Kasir account the tests of a level's limits sign in with.
export const KASIR = { username: 'kasir1', password: 'kasir-sandi-1' }

// Adds the Kasir above ("Kasir Satu", level 2) as the signed-in Admin.
export async function addKasir(page) {
  await addKasirAs(signedInCaller(page), await signedInId(page))
}

// The same through `call(name, args)` as the Admin of id `actorId`.
export async function addKasirAs(call, actorId) {
  await call('db_create_user', {
    actorId,
    data: { name: 'Kasir Satu', username: KASIR.username, email: null, level: 2, password: KASIR.password },
  })
}

// Runs `steps` on a session that has started; a step that fails ends the
// session before the failure goes on, so that the test file is not kept
// alive by a browser or program nobody will stop.
async function orStop(session, steps) {
  try {
    await steps()
  } catch (e) {
    await session.stop()
    throw e
  }
  return session
}

// A program on a fresh data folder (started with `env` added) and a browser;
// `stop` ends both (and the page the session may have opened since).
export async function startWithBrowser({ env } = {}) {
  const session = { browser: null, program: null, context: null, page: null }
  session.stop = async () => {
    await session.context?.close()
    await session.browser?.close()
    await session.program?.stop()
  }
  return orStop(session, async () => {
    session.browser = await launchBrowser()
    session.program = await startProgram({ env })
  })
}

// The same with a browser page that has opened the launch address.
export async function startWithPage({ env } = {}) {
  const session = await startWithBrowser({ env })
  return orStop(session, async () => Object.assign(session, await openPage(session.browser, session.program)))
}

// The same with the page at the given size and signed in as the Admin.
// The laptop screens an owner reads the back office on, the wider first.
export const LAPTOP_SIZES = [
  { width: 1366, height: 768 },
  { width: 1024, height: 768 },
]

export async function startSignedIn({ viewport = { width: 1400, height: 900 }, env } = {}) {
  const session = await startWithPage({ env })
  return orStop(session, async () => {
    await session.page.setViewportSize(viewport)
    await signInThroughBridge(session.page)
  })
}

// What a test needs to add products as the signed-in Admin: `unitId` answers
// the id of a unit the first-run setup laid down by its name, and
// `addProduct` adds an active product of no brand to the first category, with
// `satuan` its unit rows and `stok_awal` pieces in stock.
export async function productMaker(page) {
  return productMakerAs(signedInCaller(page), await signedInId(page))
}

// The same through `call(name, args)` as the Admin of id `actorId`.
export async function productMakerAs(call, actorId) {
  const units = await call('db_get_satuan_all', { search: '' })
  const unitId = name => units.find(u => u.nama_satuan === name).id_satuan
  const kategori = (await call('db_get_kategori_all', { search: '' }))[0].id_kategori
  const addProduct = ({ kode_produk, nama_produk, satuan, stok_awal }) =>
    call('db_create_produk', {
      actorId,
      data: { kode_produk, nama_produk, id_kategori: kategori, merk: null, is_active: true, satuan, stok_awal, stok_awal_id_satuan: unitId('PCS') },
    })
  return { unitId, addProduct }
}

// Starts a session with `start` before the tests of the file, hands it to
// `take` (which keeps the parts the tests use), and stops it after them.
export function sessionForTheTests(start, take) {
  let session
  before(async () => {
    session = await start()
    take(session)
  })
  after(async () => {
    await session?.stop()
  })
}

// A new member (as the signed-in Admin) who earned points on `sales` earlier
// sales of 100,000 rupiah each; answers the member's id and the points each
// sale earned.
export async function memberWithPoints(page, nama, sales) {
  const idMember = await callAsSignedIn(page, 'db_create_member', {
    actorId: await signedInId(page),
    data: { kode_member: null, nama, alamat: null, telepon: '0811 2222 333' },
  })
  const earned = []
  for (let i = 1; i <= sales; i++) {
    earned.push(
      await callAsSignedIn(page, 'db_tambah_point_penjualan', { idPenjualan: `INV-UJI-${i}`, idMember, totalDasar: 100000, adaDiskon: false }),
    )
  }
  return { idMember, earned }
}

// In the counter's open member picker: types `typed` and chooses the member
// named `nama` by the keyboard; waits for the member's point card.
export async function pickMemberAtCounter(page, typed, nama) {
  await page.locator('[data-test="member-picker-search"] input').pressSequentially(typed, { delay: 30 })
  await page.locator('[data-test="member-option"]').filter({ hasText: nama }).waitFor()
  await page.keyboard.press('ArrowDown')
  await page.keyboard.press('Enter')
  await page.locator('[data-test="point-saldo"]').waitFor()
}

// Every text the page's notification bar shows from now on, in order; a
// later notification replacing an earlier one quickly loses nothing.
export async function recordNotices(page) {
  await page.evaluate(() => {
    window.__notices = []
    const seen = () => {
      for (const el of document.querySelectorAll('.v-snackbar .v-snackbar__content')) {
        const text = el.innerText.trim()
        if (text && window.__notices.at(-1) !== text) window.__notices.push(text)
      }
    }
    new MutationObserver(seen).observe(document.body, { subtree: true, childList: true, characterData: true })
  })
  return {
    list: () => page.evaluate(() => window.__notices),
    async waitFor(text, ms) {
      await until(async () => (await page.evaluate(() => window.__notices)).includes(text), `the notice "${text}"`, ms)
    },
  }
}

// Starts the X server at `path` with `args`; the server picks a free display
// itself and names it on an extra descriptor. Resolves { server, display }.
export async function startXServer(path, args) {
  const server = spawn(path, ['-displayfd', '3', '-nolisten', 'tcp', ...args], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  })
  const display = await new Promise((resolve, reject) => {
    let text = ''
    server.stdio[3].on('data', chunk => {
      text += chunk
      if (text.includes('\n')) resolve(`:${text.trim()}`)
    })
    server.once('exit', code => reject(new Error(`${path} ended with ${code}`)))
  })
  return { server, display }
}

// The six looks of the page: three themes, each with the glass on and off.
export const LOOKS = [
  { name: 'light, glass off', theme: 'light', semiDark: false, glass: 'off' },
  { name: 'light, glass on', theme: 'light', semiDark: false, glass: 'on' },
  { name: 'dark, glass off', theme: 'dark', semiDark: false, glass: 'off' },
  { name: 'dark, glass on', theme: 'dark', semiDark: false, glass: 'on' },
  { name: 'semi-dark, glass off', theme: 'light', semiDark: true, glass: 'off' },
  { name: 'semi-dark, glass on', theme: 'light', semiDark: true, glass: 'on' },
]

// Stores `look` for the next load of the page.
export async function wearLook(page, look) {
  await page.evaluate(l => {
    localStorage.setItem('ORVEN POS-theme', l.theme)
    localStorage.setItem('ORVEN POS-isVerticalNavSemiDark', String(l.semiDark))
    localStorage.setItem('glass_effect', l.glass)
  }, look)
}

// A CSS colour as the browser computes it ("rgb(…)" or "rgba(…)").
export const parseColour = css => {
  const [r, g, b, a = 1] = css.match(/[\d.]+/g).map(Number)
  return { r, g, b, a }
}

// `top` laid over the solid `under`, `share` of it showing (its alpha by default).
export const laidOver = (top, under, share = top.a) => ({
  r: top.r * share + under.r * (1 - share),
  g: top.g * share + under.g * (1 - share),
  b: top.b * share + under.b * (1 - share),
  a: 1,
})

const luminance = ({ r, g, b }) => {
  const lin = c => ((c /= 255) <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4)
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b)
}

// The contrast ratio of two solid colours, as the accessibility guidelines define it.
export const contrastRatio = (x, y) => {
  const [hi, lo] = [luminance(x), luminance(y)].sort((a, b) => b - a)
  return (hi + 0.05) / (lo + 0.05)
}

// Whether the element's text stands on one line: all its pieces share a band.
export const oneLine = locator =>
  locator.evaluate(el => {
    const range = document.createRange()
    range.selectNodeContents(el)
    const rects = [...range.getClientRects()].filter(r => r.width > 0)
    return Math.max(...rects.map(r => r.top)) < Math.min(...rects.map(r => r.bottom))
  })
