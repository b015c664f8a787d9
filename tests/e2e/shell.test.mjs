// The page shell in a browser: the first screen for the state of the
// database, the customer display, the not-found screen and the theme
// preference across a reload, with no request leaving the machine.
import assert from 'node:assert/strict'
import { before, describe, it } from 'node:test'
import { openPage, sessionForTheTests, startWithBrowser } from './support.mjs'

// One program for the whole file: its screens run in order, the first ones
// on the fresh install, before "appearance" finishes the setup.
let browser
let program
sessionForTheTests(startWithBrowser, session => ({ browser, program } = session))

async function call(page, name, args = {}) {
  return page.evaluate(
    async ({ name, args }) => {
      const res = await fetch('/ipc/' + encodeURIComponent(name), {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(args),
      })
      return { status: res.status, body: await res.json() }
    },
    { name, args },
  )
}

// Whether the program has the command at all (the page's own checks treat
// a missing one as a failure).
async function hasCommand(page, name) {
  const { status, body } = await call(page, name)
  return !(status === 400 && body === `Command ${name} not found`)
}

const pathOf = page => new URL(page.url()).pathname

async function waitForPath(page, path) {
  await page.waitForFunction(p => window.location.pathname === p, path)
}

// A page whose requests are all kept, to see that none leaves the machine.
async function watchedPage(program, path = '/') {
  const opened = await openPage(browser, program)
  const requests = []
  opened.page.on('request', r => requests.push(r.url()))
  if (path !== '/') {
    // Only what the page at `path` asks counts, not the first load of "/".
    await opened.page.waitForLoadState('networkidle')
    requests.length = 0
    await opened.page.goto(program.origin + path)
  }
  return { ...opened, requests }
}

// Finishes the first-run setup when the program asks for it, so the guard
// goes on to the session checks.
async function finishSetup(page) {
  if (!(await hasCommand(page, 'db_setup_status'))) return
  const status = await call(page, 'db_setup_status')
  if (!status.body?.needs_setup) return
  const done = await call(page, 'db_setup_initialize', {
    data: { nama_toko: 'Toko Uji', admin_nama: 'Admin Uji', admin_username: 'admin', admin_password: 'Rahasia123!' },
  })
  assert.equal(done.status, 200, JSON.stringify(done.body))
}

// The stored session record the guard reads; the sign-in screen writes it.
async function storeSession(page, user) {
  await page.evaluate(u => localStorage.setItem('userData', JSON.stringify(u)), user)
}

const ADMIN = { id: 1, name: 'Admin Uji', email: null, username: 'admin', level: 1 }
const KASIR = { id: 2, name: 'Kasir Uji', email: null, username: 'kasir', level: 2 }

describe('first screen', () => {
  it('a fresh install lands on the setup screen', async t => {
    const { context, page } = await watchedPage(program)
    if (!(await hasCommand(page, 'db_setup_status'))) {
      t.skip('the program has no setup-status command yet')
      await context.close()
      return
    }
    for (const path of ['/', '/login', '/penjualan/kasir', '/abc/def']) {
      await page.goto(program.origin + path)
      await waitForPath(page, '/setup')
    }
    await context.close()
  })

  it('shows the customer display with no frame and asks nothing', async () => {
    const { context, page, requests } = await watchedPage(program, '/customer-display')
    await page.waitForSelector('[data-test="customer-display"]')
    assert.equal(pathOf(page), '/customer-display')
    assert.equal(await page.locator('.layout-wrapper').count(), 0)
    assert.equal(await page.locator('header').count(), 0)
    assert.deepEqual(requests.filter(u => u.includes('/ipc/db_setup_status')), [])
    await context.close()
  })
})

describe('appearance', () => {
  it('keeps the theme chosen with the switcher across a reload, fetching nothing from outside', async () => {
    const { context, page, requests } = await watchedPage(program)
    await finishSetup(page)
    // An Admin's session record leads to the dashboard.
    await storeSession(page, ADMIN)
    await page.goto(program.origin + '/')
    await waitForPath(page, '/dashboards/ecommerce')

    const switcher = page.locator('[data-test="theme-switcher"]')
    await switcher.waitFor()
    assert.equal(await switcher.getAttribute('data-theme'), 'system')
    await switcher.click()
    await page.waitForSelector('[data-test="theme-switcher"][data-theme="light"]')
    await switcher.click()
    await page.waitForSelector('[data-test="theme-switcher"][data-theme="dark"]')
    await page.waitForSelector('.v-application.v-theme--dark')

    await page.reload()
    await page.waitForSelector('.v-application.v-theme--dark')
    assert.equal(await switcher.getAttribute('data-theme'), 'dark')
    // The next loading screen shows the dark theme's colours.
    const loader = await page.evaluate(() => [
      localStorage.getItem('ORVEN POS-initial-loader-bg'),
      localStorage.getItem('ORVEN POS-initial-loader-color'),
    ])
    assert.deepEqual(loader, ['#2F3349', '#7367F0'])

    // Icons and fonts come with the page.
    assert.ok(await page.locator('[data-test="theme-switcher"] svg').count())
    const fonts = await page.evaluate(async () => {
      await document.fonts.ready
      return document.fonts.check('16px "Public Sans"')
    })
    assert.equal(fonts, true)
    const outside = requests.filter(u => !u.startsWith(program.origin) && !u.startsWith('data:'))
    assert.deepEqual(outside, [])
    await context.close()
  })

  it('shows the not-found screen for an unknown path, signed in or not', async () => {
    const { context, page } = await watchedPage(program, '/abc/def')
    await page.waitForSelector('text=Page Not Found :(')
    assert.equal(pathOf(page), '/abc/def')
    await context.close()
  })
})

describe('redirects of the guard', () => {
  before(async () => {
    const { context, page } = await openPage(browser, program)
    await finishSetup(page)
    await context.close()
  })

  it('sends a signed-out user to the sign-in screen with the way back', async () => {
    const { context, page } = await watchedPage(program, '/laporan/penjualan?tahun=2024')
    await waitForPath(page, '/login')
    assert.equal(new URL(page.url()).searchParams.get('to'), '/laporan/penjualan?tahun=2024')
    await page.goto(program.origin + '/')
    await waitForPath(page, '/login')
    await context.close()
  })

  it('shows a Kasir the cashier at "/" and the not-authorized screen on an Admin route', async () => {
    const { context, page } = await watchedPage(program)
    await storeSession(page, KASIR)
    await page.goto(program.origin + '/')
    await waitForPath(page, '/penjualan/kasir')
    for (const path of ['/dashboards/ecommerce', '/master/user', '/settings/backup']) {
      await page.goto(program.origin + path)
      await waitForPath(page, '/not-authorized')
      await page.waitForSelector("text=You are not authorized!")
    }
    await page.goto(program.origin + '/penjualan/cek-harga')
    await waitForPath(page, '/penjualan/cek-harga')
    await context.close()
  })
})
