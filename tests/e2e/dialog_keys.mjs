// Every key reaches the field it was typed for. The controls are drawn from
// the page itself, not listed here: every screen of the menu, every kind of
// control on it (one of each name: buttons, links, rows opened by their key)
// and every entry of the menus they open, each opened by its key on a page
// slowed four times with the program's answers held back 300 ms, and typed
// into at once at 20 ms a key. Each one that opens a dialog holding a field,
// or another screen holding one, has the keys in that field, none lost and
// none elsewhere: in place of a figure's selected proposal, after a text the
// field holds. How many such controls each screen holds is checked, so the
// table names what it found and a control added later joins it by itself. The shop holds what each dialog opens on (see
// seedWhatDialogsNeed). The debt payment and the point redemption typed so
// and confirmed by Enter before their answer is in take what was typed.
import assert from 'node:assert/strict'
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { describe, it } from 'node:test'
import { callAsSignedIn, memberWithPoints, pickMemberAtCounter, productMaker, runSql, sessionForTheTests, signedInId, startSignedIn, until } from './support.mjs'
import { busyShop } from './sales_of_today.mjs'
import { LOADING_BAR } from './sweeps.mjs'

let program
let page
let cdp
// The page's storage once the shop below is seeded (the counter's saved cart
// and member among it), put back before each control: every control meets
// the screens as they were then, whatever the controls before it left (a
// member dropped would hide the points' dialogs; a date typed into a report's
// kept filter, its rows). The keys the sign-in wrote (the session, the
// program's ticket, which its answers renew) are left as they are.
let seeded = { keys: {}, signIn: [] }

// A shop where every dialog has what it opens on: rows on every list, a
// member with points enough to spend, a debt and a receivable to pay, a
// reward and a promotion to edit, and the counter holding a sale to that
// member (so its payment and points dialogs can open).
async function seedWhatDialogsNeed({ program, page }) {
  const stored = () => page.evaluate(() => ({ ...localStorage }))
  const signIn = Object.keys(await stored())
  await busyShop(program, page)
  const { idMember } = await memberWithPoints(page, 'Ani Lestari', 2)
  const actorId = await signedInId(page)
  const { unitId, addProduct } = await productMaker(page)
  const pcs = unitId('PCS')
  const price = 1250000
  await addProduct({
    kode_produk: 'KOPI-01',
    nama_produk: 'Kopi Bubuk',
    satuan: [{ id: null, id_satuan: pcs, kode_produk: '8995001', harga_beli: 1000000, harga_jual: price, konversi: 1, diskon: null }],
    stok_awal: 50,
  })
  const [idProduk] = runSql(program, "SELECT id_produk FROM data_produk WHERE kode_produk = 'KOPI-01'").map(Number)
  await callAsSignedIn(page, 'db_checkout', {
    data: {
      actor_id: actorId, id_member: idMember, total_harga: price, diskon: 0, bayar: 100000, diterima: 100000,
      kredit: true, jatuh_tempo: '2030-06-30',
      items: [{ id_produk: idProduk, id_satuan: pcs, harga_jual: price, jumlah: 1, subtotal: price, is_bonus: false }],
    },
  })
  runSql(
    program,
    `INSERT INTO point_hadiah (nama_hadiah, harga_point, stok, is_active, created_at, updated_at)
  VALUES ('Payung Toko', 10, 5, 1, datetime('now', 'localtime'), datetime('now', 'localtime'));
INSERT INTO promos (id, kode, nama, prioritas, is_active) VALUES (1, 'PRM-000001', 'Hemat Kopi', 1, 1);
INSERT INTO promo_rules (promo_id, id_produk, id_satuan, beli_qty, tipe_diskon, diskon_value) VALUES (1, ${idProduk}, ${pcs}, 2, 'persen', 10);`,
  )
  await page.goto(program.origin + '/penjualan/kasir')
  const search = page.locator('[data-test="kasir-search"] input')
  await until(() => search.evaluate(el => el === document.activeElement), 'the search field to take the focus', 15000)
  // The member first: the counter keeps its sale for a reload as the cart changes.
  await page.locator('[data-test="member-field"]').click()
  await pickMemberAtCounter(page, 'Ani', 'Ani Lestari')
  await search.fill('Kopi')
  await page.locator('[data-test="search-result"]').first().click()
  await page.locator('[data-test="cart-line"]').first().waitFor()
  const after = await stored()
  seeded = { keys: Object.fromEntries(Object.entries(after).filter(([key]) => !signIn.includes(key))), signIn }
  assert.ok(Object.values(seeded.keys).some(value => value.includes('Ani Lestari')), 'the counter keeps its sale to the member')
}

// In the page: puts the storage back as it was once seeded (see `seeded`);
// answers whether anything had changed.
function putBack({ keys, signIn }) {
  let changed = false
  for (const key of Object.keys(localStorage)) {
    if (signIn.includes(key) || key in keys) continue
    localStorage.removeItem(key)
    changed = true
  }
  for (const [key, value] of Object.entries(keys)) {
    if (localStorage.getItem(key) === value) continue
    localStorage.setItem(key, value)
    changed = true
  }
  return changed
}

const TYPED = '12'
const HELD_MS = 300

// The program's requests not yet answered.
let pending = 0

// The browser slows a page by stopping its main thread in a busy loop, so a
// slowed page holds a processor even while it stands idle.
const throttle = rate => cdp.send('Emulation.setCPUThrottlingRate', { rate })

// The page slowed four times, and every answer of the program held back.
async function slowDown() {
  cdp = await page.context().newCDPSession(page)
  await throttle(4)
  await page.route('**/ipc/**', async route => {
    pending += 1
    await new Promise(resolve => setTimeout(resolve, HELD_MS))
    // A request still held when the test ends is let go.
    await route.continue().catch(() => {})
  })
}

const answered = request => {
  if (request.url().includes('/ipc/')) pending = Math.max(0, pending - 1)
}

async function speedUp() {
  if (cdp) await throttle(1)
  await page.unroute('**/ipc/**')
}

// In the page: the screens of the menu, by path ("/" leads to the home
// screen of the signed-in level, itself in the menu).
const menuPaths = () =>
  [...new Set([...document.querySelectorAll('.layout-vertical-nav a[href]')].map(a => new URL(a.href).pathname))].filter(
    path => path !== '/login' && path !== '/',
  )

// In the page: the controls a person opens by a key (buttons, links within
// the page, list entries and rows that take the focus) of the screen's
// content or, with `inMenu`, of the open menu, each with its name (kind,
// test mark, label), one per name. A link leading out of the page (another
// site, a new window, a download) is none of its screens.
function pageControls(inMenu) {
  const selector = 'button, [role="button"], a[href], .v-list-item[tabindex], tr[tabindex]'
  const root = inMenu
    ? [...document.querySelectorAll('.v-menu > .v-overlay__content')].at(-1)
    : document.querySelector('.layout-page-content') ?? document.querySelector('main')
  if (!root) return []
  const name = el =>
    `${el.tagName}|${el.getAttribute('data-test') ?? ''}|${(el.getAttribute('aria-label') || el.getAttribute('title') || el.innerText || '').replace(/\s+/g, ' ').trim().slice(0, 40)}`
  const inPage = el => el.tagName !== 'A' || (new URL(el.href).origin === location.origin && !el.target && !el.hasAttribute('download'))
  const controls = [...root.querySelectorAll(selector)].filter(
    el => el.checkVisibility() && !el.disabled && !el.closest('[aria-disabled="true"]') && inPage(el),
  )
  const named = new Map()
  for (const el of controls) if (!named.has(name(el))) named.set(name(el), el)
  return [...named]
}

// In the page: from its start, when an element last came or went (a text
// written anew, like the counter's clock each second, is no element).
function watchChanges() {
  window.lastChange = performance.now()
  const elements = nodes => [...nodes].some(node => node.nodeType === Node.ELEMENT_NODE)
  new MutationObserver(records => {
    if (records.some(r => elements(r.addedNodes) || elements(r.removedNodes))) window.lastChange = performance.now()
  }).observe(document, { childList: true, subtree: true })
}

// Every document the page loads knows pageControls and when it last changed.
const knowControls = () => page.addInitScript(`window.pageControls = ${pageControls}; (${watchChanges})()`)

// In the page: the names of the controls (see pageControls).
function controlNames(inMenu) {
  return window.pageControls(inMenu).map(([name]) => name)
}

// In the page: focuses the control of `name` (see pageControls).
function focusControl([wanted, inMenu]) {
  const el = window.pageControls(inMenu).find(([name]) => name === wanted)?.[1]
  if (!el) return false
  el.focus()
  return document.activeElement === el
}

// In the page: what the keys did: the dialog on top and its fields, where the
// focus is and what it holds, and whether a menu is open.
function aftermath() {
  const dialogs = [...document.querySelectorAll('.v-dialog.v-overlay--active, [data-orven-path-dialog]')]
  const top = dialogs.at(-1)
  const typedInto = el =>
    el && ((el.tagName === 'TEXTAREA' && !el.readOnly) || (el.tagName === 'INPUT' && !el.readOnly && !el.disabled && !['button', 'checkbox', 'radio', 'submit', 'file', 'range'].includes(el.type)))
  const fields = top ? [...top.querySelectorAll('input, textarea')].filter(el => typedInto(el) && el.checkVisibility()) : []
  const active = document.activeElement
  // The screen's own fields, out of its menus, dialogs and drawers; a choice
  // list's field (inputmode "none") takes no typed keys.
  const screen = document.querySelector('.layout-page-content') ?? document.querySelector('main')
  const onScreen = el => el && screen?.contains(el) && !el.closest('.v-overlay, .v-navigation-drawer')
  const screenFields = screen
    ? [...screen.querySelectorAll('input, textarea')].filter(el => typedInto(el) && el.inputMode !== 'none' && el.checkVisibility() && onScreen(el))
    : []
  return {
    screenFields: screenFields.length,
    focusInScreen: Boolean(onScreen(active)),
    heading: (screen?.querySelector('h4, h5, .v-card-title')?.innerText ?? '').replace(/\s+/g, ' ').trim().slice(0, 60),
    dialog: Boolean(top),
    title: top ? (top.querySelector('.v-card-title, .v-card-item, h2, h3')?.innerText ?? '').replace(/\s+/g, ' ').trim().slice(0, 60) : '',
    fields: fields.length,
    focusInDialog: Boolean(top && top.contains(active)),
    focusTyped: typedInto(active),
    // A figure field's proposal is selected as it opens, so the keys replace it.
    figure: active?.inputMode === 'decimal',
    value: active?.value ?? null,
    menu: Boolean(document.querySelector('.v-menu > .v-overlay__content .v-list-item')),
    path: location.pathname,
  }
}

// Once every request the keys caused is answered and the page has been
// quiet for a second: no request held and no element come or gone (a dialog
// that waited for an answer, or a screen drawn after it, has opened by then,
// however slowly a busy machine draws the slowed page).
async function settle() {
  const QUIET_MS = 1000
  let answered = 0
  for (const end = Date.now() + 30000; Date.now() < end; ) {
    await page.waitForTimeout(100)
    answered = pending === 0 ? answered + 100 : 0
    if (answered < QUIET_MS) continue
    const still = await page.evaluate(() => performance.now() - (window.lastChange ?? 0)).catch(() => 0)
    if (still >= QUIET_MS) return
  }
}

// In the page: whether the screen still shows that it is loading (`bar`: a
// loading bar's selector).
const loading = bar => {
  const main = document.querySelector('.layout-page-content') ?? document.body
  const busy = [...main.querySelectorAll(`${bar}, .v-progress-circular, .v-skeleton-loader`)].some(
    el => el.checkVisibility() && !el.closest('.v-btn, .v-field'),
  )
  return busy || /Memuat/.test(main.innerText)
}

// A screen opened; the first time, its lists drawn too (a screen that
// always shows a spinner is waited for a while only). It loads and comes to
// rest at full speed, its answers still held back: the keys meet the same
// screen at rest, on the slowed page, and the loading no longer holds a
// processor in the browser's busy loop.
async function visit(path, first = false) {
  await throttle(1)
  try {
    await page.goto(program.origin + path)
    await page.waitForLoadState('networkidle')
    await settle()
    const end = Date.now() + (first ? 8000 : 0)
    while (Date.now() < end && (await page.evaluate(loading, LOADING_BAR))) await page.waitForTimeout(200)
  } finally {
    await throttle(4)
  }
}

// Back to `path` with nothing open.
async function backTo(path) {
  for (let i = 0; i < 2; i++) await page.keyboard.press('Escape')
  const still = await page.evaluate(aftermath)
  if (still.dialog || still.path !== path) await visit(path, true)
}

// Opens the control of `name` by Enter and types at once; answers what the
// keys did.
async function openAndType(name, inMenu) {
  if (!(await page.evaluate(focusControl, [name, inMenu]))) return null
  await page.keyboard.press('Enter')
  await page.keyboard.type(TYPED, { delay: 20 })
  await settle()
  return page.evaluate(aftermath)
}

// Which of the menu's screens this shard takes. Run by tools/e2e.sh, the
// shards run side by side and each takes the next screen no other has taken
// (E2E_CLAIMS is their shared folder; making a folder is the claim, which one
// shard alone wins), so a shard that drew the heavy screens takes fewer. Run
// alone, a shard takes every `shards`-th screen.
function screensOf(shard, shards) {
  const claims = process.env.E2E_CLAIMS
  if (!claims) return (path, i) => i % shards === shard
  return path => {
    try {
      mkdirSync(join(claims, encodeURIComponent(path)))
      return true
    } catch (e) {
      if (e.code === 'EEXIST') return false
      throw e
    }
  }
}

// How many controls of each screen of the menu open a dialog holding a field
// or another screen holding one (buttons, links and rows alike, one of each
// name, and the entries of the menus they open).
const OPENERS = {
  '/dashboards/ecommerce': 3,
  '/keuangan/akuntansi': 0,
  '/keuangan/hutang': 1,
  '/keuangan/piutang': 1,
  '/laporan/biaya': 4,
  '/laporan/hpp-fifo': 0,
  '/laporan/laba-kotor': 1,
  '/laporan/laba-rugi': 2,
  '/laporan/penjualan': 1,
  '/laporan/penjualan-detail': 1,
  '/master/datapromo': 2,
  '/master/kategorisatuan': 2,
  '/master/label': 3,
  '/master/member': 2,
  '/master/produk': 5,
  '/master/supplier': 2,
  '/master/user': 4,
  '/pembelian': 3,
  '/pembelian/formpembelian': 2,
  '/penjualan': 4,
  '/penjualan/cek-harga': 0,
  '/penjualan/kasir': 4,
  '/penjualan/retur': 0,
  '/point/hadiah': 2,
  '/point/riwayat': 0,
  '/point/setting': 0,
  '/point/tukar-hadiah': 0,
  '/settings': 2,
  '/settings/backup': 0,
  '/settings/tentang': 1,
  '/stok/kartu': 0,
  '/stok/mutasi': 1,
  '/stok/opname': 0,
  '/stok/riwayat-harga': 0,
}

// The total of OPENERS.
const ALL_OPENERS = Object.values(OPENERS).reduce((sum, n) => sum + n, 0)

// When every shard sharing the screens has told what it found, all of them
// found the table's total.
function assertAllTold(count, shard, shards) {
  const claims = process.env.E2E_CLAIMS
  if (!claims) return
  writeFileSync(join(claims, `found-${shard}-of-${shards}`), String(count))
  const told = readdirSync(claims).filter(name => name.endsWith(`-of-${shards}`))
  if (told.length < shards) return
  const all = told.reduce((sum, name) => sum + Number(readFileSync(join(claims, name), 'utf8')), 0)
  assert.equal(all, ALL_OPENERS, `controls opening a dialog or a screen with a field, found by all ${shards} shards`)
}

// The tests of one shard of the menu's screens, `shard` of `shards` (each
// file runs in a program and browser of its own, side by side with the
// others); the last shard also types the debt payment and the point
// redemption at a person's pace.
export function dialogKeyTests(shard, shards) {
  sessionForTheTests(
    async () => {
      const session = await startSignedIn({ viewport: { width: 1400, height: 900 } })
      await seedWhatDialogsNeed(session)
      return session
    },
    session => ({ program, page } = session),
  )

  describe('every dialog opened by a key takes the keys typed at once', () => {
    it('on every screen of the menu, on a slowed page with the answers held back', async () => {
      await page.goto(program.origin + '/dashboards/ecommerce')
      await page.waitForLoadState('networkidle')
      const all = await page.evaluate(menuPaths)
      assert.ok(all.length > 15, `the menu's screens: ${all}`)
      const mine = screensOf(shard, shards)
      page.on('requestfinished', answered)
      page.on('requestfailed', answered)
      await knowControls()
      await slowDown()
      // What the controls opened, and how many per screen.
      const opened = []
      const found = new Map()
      const taken = []
      const lost = []
      try {
        for (const [i, path] of all.entries()) {
          if (!mine(path, i)) continue
          taken.push(path)
          await visit(path, true)
          for (const name of await page.evaluate(controlNames, false)) {
            if (await page.evaluate(putBack, seeded)) await visit(path, true)
            const seen = await openAndType(name, false)
            console.log(`# ${path} ${name}: ${JSON.stringify(seen)}`)
            if (!seen) continue
            const tried = [{ seen, what: `${path} ${name}` }]
            if (seen.menu && !seen.dialog) {
              const entries = await page.evaluate(controlNames, true)
              for (const entry of entries) {
                await backTo(path)
                if (!(await page.evaluate(focusControl, [name, false]))) break
                await page.keyboard.press('Enter')
                await until(() => page.evaluate(() => Boolean(document.querySelector('.v-menu > .v-overlay__content .v-list-item'))), 'the menu', 10000)
                const inner = await openAndType(entry, true)
                if (inner) tried.push({ seen: inner, what: `${path} ${name} > ${entry}` })
              }
            }
            for (const { seen: s, what } of tried) {
              // A dialog holding a field, or another screen holding one.
              const dialog = s.dialog && s.fields > 0
              const screen = !s.dialog && s.path !== path && s.screenFields > 0
              if (!dialog && !screen) continue
              const where = dialog ? `${what} (${s.title})` : `${what} (screen ${s.path}: ${s.heading})`
              opened.push(where)
              found.set(path, (found.get(path) ?? 0) + 1)
              // The keys land in the field: in place of a figure's proposal, after a text it holds.
              const landed = s.figure ? s.value === TYPED : String(s.value).endsWith(TYPED)
              const focusThere = dialog ? s.focusInDialog : s.focusInScreen
              if (!(focusThere && s.focusTyped && landed)) lost.push(`${where}: focus there ${focusThere}, in a field ${s.focusTyped}, holding ${JSON.stringify(s.value)}`)
            }
            await backTo(path)
          }
        }
      } finally {
        await speedUp()
      }
      console.log(`# dialogs and screens holding a field, opened by their key: ${opened.length}\n# ${opened.join('\n# ')}`)
      const counted = Object.fromEntries(taken.map(path => [path, found.get(path) ?? 0]))
      const expected = Object.fromEntries(taken.map(path => [path, OPENERS[path]]))
      const differing = taken.filter(path => counted[path] !== expected[path]).map(path => `${path}: ${counted[path]} found, ${expected[path]} in the table`)
      assert.deepEqual(counted, expected, `the controls opening a dialog or a screen with a field:\n${differing.join('\n')}\nfound:\n${opened.join('\n')}`)
      assert.deepEqual([...all].sort(), Object.keys(OPENERS).sort(), 'the table counts the controls of every screen of the menu')
      assertAllTold(opened.length, shard, shards)
      assert.deepEqual(lost, [])
    })
  })

  if (shard !== shards - 1) return

  describe("the debt payment at a person's pace", () => {
    it('records "12.500" typed at once and confirmed by Enter before the bill is in, once, as typed', async () => {
      await page.goto(program.origin + '/keuangan/hutang')
      const bayar = page.locator('[data-test="open-bill"]').first()
      await bayar.waitFor({ timeout: 15000 })
      const before = runSql(program, "SELECT COUNT(*) FROM pembayaran_kredit WHERE jenis = 'hutang'")
      await slowDown()
      try {
        await bayar.focus()
        await page.keyboard.press('Enter')
        await page.keyboard.type('12.500', { delay: 20 })
        await page.keyboard.press('Enter')
        await page.locator('.v-snackbar').filter({ hasText: 'Pembayaran dicatat' }).waitFor({ timeout: 15000 })
      } finally {
        await speedUp()
      }
      assert.deepEqual(before, ['0'])
      assert.deepEqual(runSql(program, "SELECT jumlah FROM pembayaran_kredit WHERE jenis = 'hutang' AND status = 'aktif'"), ['12500'])
    })
  })

  describe("the point redemption at a person's pace", () => {
    it('applies "12" points typed at once and confirmed by Enter before their preview is in', async () => {
      await page.evaluate(putBack, seeded)
      await page.goto(program.origin + '/penjualan/kasir')
      const pakai = page.locator('[data-test="pakai-point"]')
      await pakai.waitFor({ timeout: 15000 })
      await slowDown()
      try {
        await pakai.focus()
        await page.keyboard.press('Enter')
        await page.keyboard.type(TYPED, { delay: 20 })
        await page.keyboard.press('Enter')
        await page.locator('[data-test="point-note"]').filter({ hasText: `Point dipakai: ${TYPED} pt` }).waitFor({ timeout: 15000 })
      } finally {
        await speedUp()
      }
    })
  })
}
