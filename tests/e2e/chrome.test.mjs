// The frame around the screens in a browser: the menu each level sees, the
// collapse preference across a reload (the counter's own collapse never
// taken for it), the menu search and the About screen.
import assert from 'node:assert/strict'
import { existsSync, statSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { describe, it } from 'node:test'
import { openPage, sessionForTheTests, signInAdmin, startWithBrowser, until } from './support.mjs'

let browser
let program
sessionForTheTests(startWithBrowser, session => ({ browser, program } = session))

const KASIR = { id: 2, name: 'Kasir Uji', email: null, username: 'kasir', level: 2 }

async function pageAs(user, path) {
  const opened = await openPage(browser, program)
  await signInAdmin(opened.page)
  if (user) await opened.page.evaluate(u => localStorage.setItem('userData', JSON.stringify(u)), user)
  await opened.page.goto(program.origin + path)
  await opened.page.waitForSelector('[data-test="vertical-nav"]')
  return opened
}

// Every entry of the side navigation as written, headings included.
const menuEntries = page =>
  page.$$eval('[data-test="vertical-nav"] .nav-items > li, [data-test="vertical-nav"] .nav-group-children > li', items =>
    items.map(li => (li.querySelector('.title-text, .nav-item-title') || li).textContent.trim()),
  )

const wrapperCollapsed = page =>
  page.$eval('.layout-wrapper', el => el.classList.contains('layout-vertical-nav-collapsed'))

// First, while the program is a fresh install that shows its setup screen.
describe('glass on the screens before sign-in', () => {
  const looks = (page, selector) =>
    page.$eval(selector, el => {
      const s = getComputedStyle(el)
      return { radius: s.borderRadius, background: s.backgroundColor, width: el.getBoundingClientRect().width }
    })

  it('puts the setup card and the sign-in form alone on strong glass', async () => {
    const { context, page } = await openPage(browser, program)
    await page.evaluate(() => localStorage.setItem('glass_effect', 'on'))
    await page.goto(program.origin + '/setup')
    await page.waitForSelector('.auth-glass-card')
    assert.deepEqual(await looks(page, '.auth-glass-card'), { radius: '24px', background: 'rgba(255, 255, 255, 0.76)', width: 640 })

    await signInAdmin(page)
    await page.evaluate(() => localStorage.removeItem('userData'))
    for (const path of ['/login', '/forgot-password']) {
      await page.goto(program.origin + path)
      await page.waitForSelector('.auth-card-v2 > .v-card')
      const illustration = await page.$eval('.auth-wrapper > .v-col:has(.auth-illustration)', el => getComputedStyle(el).display)
      assert.equal(illustration, 'none', path)
      assert.deepEqual(await looks(page, '.auth-card-v2 > .v-card'), {
        radius: '24px',
        background: 'rgba(255, 255, 255, 0.76)',
        width: 460,
      })
      const column = await looks(page, '.auth-card-v2')
      assert.equal(column.width, await page.evaluate(() => document.documentElement.clientWidth))
    }

    // Without the effect the illustration comes back beside a plain card.
    await page.evaluate(() => localStorage.setItem('glass_effect', 'off'))
    await page.reload()
    await page.waitForSelector('.auth-card-v2 > .v-card')
    assert.equal(await page.$eval('.auth-wrapper > .v-col:has(.auth-illustration)', el => getComputedStyle(el).display), 'flex')
    assert.notEqual((await looks(page, '.auth-card-v2 > .v-card')).radius, '24px')
    await context.close()
  })
})

describe('side navigation', () => {
  it('shows a Kasir only the cashier entries', async () => {
    const { context, page } = await pageAs(KASIR, '/penjualan/cek-harga')
    assert.deepEqual(await menuEntries(page), [
      'Kasir', 'Transaksi', 'Transaction', 'Daftar Penjualan', 'Kasir', 'Cek Harga', 'Tukar Hadiah',
    ])
    const heading = await page.$eval('.nav-section-title', el => getComputedStyle(el).textTransform)
    assert.equal(heading, 'uppercase')
    await context.close()
  })

  it('shows an Admin every entry of the menu', async () => {
    const { context, page } = await pageAs(null, '/dashboards/ecommerce')
    const entries = await menuEntries(page)
    assert.equal(entries.length, 45)
    assert.deepEqual(entries.slice(0, 4), ['Dashboard', 'Kasir', 'Master Data', 'Member'])
    assert.deepEqual(entries.slice(-6), ['Setting', 'Pengaturan', 'Tentang', 'Backup & Data', 'Setting Point', 'Hadiah Point'])

    // "Setting Point" carries a drawn icon, in the menu and in the menu search.
    const drawn = locator => locator.locator('svg path').count()
    assert.ok(await drawn(page.locator('[data-test="vertical-nav"] [data-nav-link="point-setting"] .nav-item-icon')))
    await page.keyboard.press('Control+k')
    const suggestion = page.locator('[data-test="menu-search-suggestions"] .v-list-item', { hasText: 'Setting Point' })
    await suggestion.waitFor()
    assert.ok(await drawn(suggestion.locator('.v-list-item__prepend')))
    await context.close()
  })

  it('keeps the pinned collapse across a reload and collapses on the cashier only while it is open', async () => {
    const { context, page } = await pageAs(null, '/dashboards/ecommerce')
    assert.equal(await wrapperCollapsed(page), false)
    await page.click('[data-test="nav-pin"]')
    assert.equal(await wrapperCollapsed(page), true)
    await page.reload()
    await page.waitForSelector('[data-test="vertical-nav"]')
    assert.equal(await wrapperCollapsed(page), true)
    // Expand again, then the cashier collapses it and the dashboard restores it.
    await page.hover('[data-test="vertical-nav"]')
    await page.click('[data-test="nav-pin"]')
    await page.mouse.move(900, 400)
    assert.equal(await wrapperCollapsed(page), false)
    await page.click('[data-test="vertical-nav"] [data-nav-link="penjualan-kasir"]')
    await page.waitForFunction(() => location.pathname === '/penjualan/kasir')
    assert.equal(await wrapperCollapsed(page), true)
    await page.click('[data-test="vertical-nav"] [data-nav-link="dashboards-ecommerce"]')
    await page.waitForFunction(() => location.pathname === '/dashboards/ecommerce')
    await page.mouse.move(900, 400)
    assert.equal(await wrapperCollapsed(page), false)
    await context.close()
  })

  // A shop's day ends at the counter: the page reloaded or the window closed
  // there opens the other screens with the menu as the owner left it, the
  // full menu of 260 px, both ways.
  for (const pinned of [false, true]) {
    it(`finds the menu ${pinned ? 'collapsed' : 'open'} as the owner left it after a reload and a closed window at the counter`, async () => {
      const { context, page } = await pageAs(null, '/dashboards/ecommerce')
      await page.evaluate(p => localStorage.setItem('ORVEN POS-isVerticalNavCollapsed', String(p)), pinned)
      await page.goto(program.origin + '/penjualan/kasir')
      await page.waitForSelector('[data-test="vertical-nav"]')
      assert.equal(await wrapperCollapsed(page), true, 'the counter collapses the menu')
      await page.reload()
      await page.waitForSelector('[data-test="vertical-nav"]')
      assert.equal(await wrapperCollapsed(page), true, 'the counter collapses the menu after the reload')
      await page.click('[data-test="vertical-nav"] [data-nav-link="dashboards-ecommerce"]')
      await page.waitForFunction(() => location.pathname === '/dashboards/ecommerce')
      await page.mouse.move(900, 400)
      assert.equal(await wrapperCollapsed(page), pinned, 'the dashboard after the reload at the counter')
      // The window closed at the counter: a new page opens the sales report.
      await page.goto(program.origin + '/penjualan/kasir')
      await page.waitForSelector('[data-test="vertical-nav"]')
      await page.close()
      const next = await context.newPage()
      await next.setViewportSize({ width: 1400, height: 900 })
      await next.goto(program.origin + '/laporan/penjualan')
      await next.waitForSelector('[data-test="vertical-nav"]')
      await next.mouse.move(900, 400)
      assert.equal(await wrapperCollapsed(next), pinned, 'the sales report in the next window')
      const width = await next.$eval('[data-test="vertical-nav"]', el => Math.round(el.getBoundingClientRect().width))
      assert.equal(width, pinned ? 84 : 260)
      assert.equal(await next.evaluate(() => localStorage.getItem('ORVEN POS-isVerticalNavCollapsed')), String(pinned))
      await context.close()
    })
  }
})

describe('the frame by the keyboard', () => {
  // The icon buttons of the navbar, each with the name a screen reader says.
  const NAVBAR_BUTTONS = ['Cari menu', 'Ganti tema', 'Efek kaca transparan', 'Pintasan']
  const namesOf = page =>
    page.$$eval('.layout-navbar button', buttons =>
      buttons.filter(b => b.getClientRects().length > 0).map(b => b.getAttribute('aria-label') || b.innerText.trim()),
    )

  it('names every icon button of the navbar, the menu button too at 1024', async () => {
    const { context, page } = await pageAs(null, '/dashboards/ecommerce')
    await page.setViewportSize({ width: 1366, height: 768 })
    const wide = await namesOf(page)
    assert.deepEqual(wide.filter(n => n !== 'Cek pembaruan' && !n.startsWith('Pembaruan ')), NAVBAR_BUTTONS)
    await page.setViewportSize({ width: 1024, height: 768 })
    await page.getByRole('button', { name: 'Buka menu' }).waitFor()
    assert.deepEqual((await namesOf(page)).filter(n => n !== 'Cek pembaruan' && !n.startsWith('Pembaruan ')), ['Buka menu', ...NAVBAR_BUTTONS])
    await context.close()
  })

  it('keeps a closed menu out of the Tab order at 1024, and its links in it once opened', async () => {
    const { context, page } = await pageAs(null, '/dashboards/ecommerce')
    await page.setViewportSize({ width: 1024, height: 768 })
    const menuButton = page.locator('#vertical-nav-toggle-btn')
    await menuButton.waitFor()
    // From the top of the page, the first stop of Tab is on screen, outside the menu.
    await page.evaluate(() => document.activeElement?.blur())
    await page.keyboard.press('Tab')
    const first = await page.evaluate(() => {
      const el = document.activeElement
      const r = el.getBoundingClientRect()
      return { inMenu: Boolean(el.closest('[data-test="vertical-nav"]')), onScreen: r.right > 0 && r.left < innerWidth && r.width > 0 }
    })
    assert.deepEqual(first, { inMenu: false, onScreen: true })
    const link = page.locator('[data-test="vertical-nav"] [data-nav-link="dashboards-ecommerce"]')
    const takesFocus = () => link.evaluate(el => (el.focus(), el === document.activeElement))
    assert.equal(await takesFocus(), false)
    await menuButton.click()
    await until(takesFocus, 'a link of the opened menu taking the focus')
    await context.close()
  })
})

describe('menu search', () => {
  it('opens with Ctrl+K, finds a screen by part of its title and goes there', async () => {
    const { context, page } = await pageAs(null, '/dashboards/ecommerce')
    await page.keyboard.press('Control+k')
    await page.waitForSelector('[data-test="menu-search-input"]')
    await page.fill('[data-test="menu-search-input"]', 'opname')
    await page.click('.app-bar-search-list .v-list-item:has-text("Stok Opname")')
    await page.waitForFunction(() => location.pathname === '/stok/opname')
    await page.locator('[data-test="menu-search-input"]').waitFor({ state: 'hidden' })
    await context.close()
  })

  it('takes what is typed at once after every opening, by the keys or by a click', async () => {
    const { context, page } = await pageAs(null, '/dashboards/ecommerce')
    const input = page.locator('[data-test="menu-search-input"]')
    const openings = [() => page.keyboard.press('Control+k'), () => page.keyboard.press('Control+k'), () => page.click('text=Cari menu')]
    for (const [i, open] of openings.entries()) {
      await open()
      await page.keyboard.type('stok')
      assert.equal(await input.inputValue(), 'stok', `opening ${i + 1}`)
      const found = await page.locator('.app-bar-search-list .v-list-item').allTextContents()
      assert.deepEqual(found.map(t => t.trim()), ['Stok Opname', 'Mutasi Stok', 'Kartu Stok'], `opening ${i + 1}`)
      await page.keyboard.press('Escape')
      await input.waitFor({ state: 'hidden' })
    }
    await context.close()
  })

  it('keeps its field at the top of the dialog, the results right under it, whatever is found', async () => {
    const { context, page } = await pageAs(null, '/dashboards/ecommerce')
    const input = page.locator('[data-test="menu-search-input"]')
    const top = el => el.evaluate(e => Math.round(e.getBoundingClientRect().top))
    await page.keyboard.press('Control+k')
    await input.waitFor()
    // Once the opening has ended: the dialog's own top and the field's.
    await page.evaluate(() => Promise.all(document.getAnimations().map(a => a.finished.catch(() => {}))))
    const dialog = page.locator('[data-test="menu-search"]')
    const [dialogTop, fieldTop] = [await top(dialog), await top(input)]
    assert.ok(fieldTop - dialogTop < 40, `the field ${fieldTop - dialogTop} px below the dialog's top`)
    for (const typed of ['k', 'kasir', 'stok', 'zzz', '']) {
      await input.fill(typed)
      assert.equal(await top(input), fieldTop, `after "${typed}"`)
      assert.equal(await top(dialog), dialogTop, `the dialog after "${typed}"`)
    }
    await input.fill('kasir')
    const first = page.locator('.app-bar-search-list .v-list-item').first()
    const under = (await first.evaluate(e => e.getBoundingClientRect().top)) - (await page.locator('[data-test="menu-search-field"]').evaluate(e => e.getBoundingClientRect().bottom))
    assert.ok(under < 8, `the first result ${under} px under the field`)
    await context.close()
  })

  it('blurs the backdrop and fills a narrow window', async () => {
    const { context, page } = await pageAs(null, '/dashboards/ecommerce')
    const input = page.locator('[data-test="menu-search-input"]')
    // The box once the opening animation has ended.
    const boxIs = (expected, what) =>
      until(async () => {
        const box = await page.$eval('.app-bar-search-dialog > .v-overlay__content', el => {
          const r = el.getBoundingClientRect()
          return [r.x, r.y, r.width, r.height].map(Math.round)
        })
        return JSON.stringify(box) === JSON.stringify(expected)
      }, what)

    await page.keyboard.press('Control+k')
    await input.waitFor()
    const scrim = await page.$eval('.app-bar-search-dialog > .v-overlay__scrim', el => getComputedStyle(el).backdropFilter)
    assert.equal(scrim, 'blur(4px)')
    // 1280 × 720: 600 × 550 in the middle.
    await boxIs([340, 85, 600, 550], 'a 600 × 550 dialog in the middle')
    await page.keyboard.press('Escape')
    await input.waitFor({ state: 'hidden' })

    await page.setViewportSize({ width: 500, height: 800 })
    await page.keyboard.press('Control+k')
    await input.waitFor()
    await boxIs([0, 0, 500, 800], 'the dialog over the whole 500 × 800 window')
    await context.close()
  })

  it('shows the no-result view with three suggestions', async () => {
    const { context, page } = await pageAs(null, '/dashboards/ecommerce')
    await page.keyboard.press('Control+k')
    await page.fill('[data-test="menu-search-input"]', 'zzz')
    const text = await page.textContent('[data-test="menu-search-no-result"]')
    assert.match(text, /No Result For "zzz"/)
    assert.match(text, /Dashboard\s*Kasir\s*Member/)
    // A barcode scanned while the search is open: its digits wrap inside the dialog.
    const scanned = '8'.repeat(120)
    await page.fill('[data-test="menu-search-input"]', scanned)
    const heading = page.locator('[data-test="menu-search-no-result"] h6')
    await heading.filter({ hasText: scanned }).waitFor()
    const [inner, box] = await Promise.all([
      heading.evaluate(el => el.getBoundingClientRect().toJSON()),
      page.locator('[data-test="menu-search"]').evaluate(el => el.getBoundingClientRect().toJSON()),
    ])
    assert.ok(inner.left >= box.left && inner.right <= box.right, `the query runs past the dialog: ${JSON.stringify({ inner, box })}`)
    assert.ok(inner.height > 40, 'the query wraps over more than one line')
    await context.close()
  })
})

describe('About screen', () => {
  it('shows version and schema and saves the diagnostics archive through the in-page dialog', async () => {
    const { context, page } = await pageAs(null, '/settings/tentang')
    await page.waitForSelector('[data-test="app-info"] tr')
    const rows = await page.$$eval('[data-test="app-info"] tr', trs =>
      trs.map(tr => [...tr.querySelectorAll('td')].map(td => td.textContent.trim())),
    )
    assert.deepEqual(rows.slice(0, 4), [
      ['Aplikasi', 'ORVEN POS Offline'],
      ['Versi aplikasi', '0.10.5'],
      ['Versi skema database', 'v10 (terbaru)'],
      ['Build', 'release'],
    ])
    assert.equal(rows[4][1], join(program.dataDir, 'pos.db'))

    const target = join(dirname(program.dataDir), 'diagnostik.zip')
    await page.click('[data-test="export-diagnostics"]')
    const dialog = page.locator('[data-orven-path-dialog="save"]')
    await dialog.waitFor()
    assert.match(await dialog.locator('input').inputValue(), /^diagnostik-orven-pos-\d{4}-\d{2}-\d{2}\.zip$/)
    await dialog.locator('input').fill(target)
    await dialog.locator('button[type="submit"]').click()
    await page.waitForSelector('[data-test="app-snackbar"] :text("Diagnostik disimpan (")')
    const shown = await page.textContent('[data-test="app-snackbar"]')
    assert.match(shown, new RegExp(`Diagnostik disimpan \\(\\d+ file log\\): ${target.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}`))
    assert.ok(existsSync(target) && statSync(target).size > 0)
    await context.close()
  })
})

describe('customizer', () => {
  it('keeps the content width chosen in the panel across a reload', async () => {
    const { context, page } = await pageAs(null, '/dashboards/ecommerce')
    const fluid = () => page.$eval('.layout-wrapper', el => el.classList.contains('layout-content-width-fluid'))
    assert.equal(await fluid(), false)
    await page.click('[data-test="customizer-toggle"]')
    await page.getByLabel('Fluid').check()
    assert.equal(await fluid(), true)
    await page.reload()
    await page.waitForSelector('[data-test="vertical-nav"]')
    assert.equal(await fluid(), true)
    await context.close()
  })
})

describe('semi-dark menu', () => {
  const navBackground = page => page.$eval('[data-test="vertical-nav"]', el => getComputedStyle(el).backgroundColor)

  // Plain, then under glass: the switch turns the side navigation dark and back.
  it('shows the side navigation in the dark theme while the switch is on, under glass too', async () => {
    const { context, page } = await pageAs(null, '/dashboards/ecommerce')
    const looks = [
      ['off', 'rgb(255, 255, 255)', 'rgb(47, 51, 73)'],
      ['on', 'rgba(255, 255, 255, 0.76)', 'rgba(28, 33, 56, 0.9)'],
    ]
    for (const [glass, light, dark] of looks) {
      await page.evaluate(mode => localStorage.setItem('glass_effect', mode), glass)
      await page.reload()
      await page.waitForSelector('[data-test="vertical-nav"]')
      assert.equal(await navBackground(page), light, `glass ${glass}`)
      assert.equal(await page.$eval('aside.vertical-nav-wrapper', el => el.contains(document.querySelector('[data-test="vertical-nav"]'))), true)
      await page.click('[data-test="customizer-toggle"]')
      const semiDark = page.getByLabel('Semi Dark Menu')
      await semiDark.check()
      await until(async () => (await navBackground(page)) === dark, `a dark menu with glass ${glass}`)
      // The page around it stays light.
      assert.equal(await page.$eval('.v-application', el => el.classList.contains('v-theme--light')), true)
      await semiDark.uncheck()
      await until(async () => (await navBackground(page)) === light, `a light menu again with glass ${glass}`)
    }
    await context.close()
  })
})

describe('scrolling areas', () => {
  const thumbColour = (page, area) =>
    page.$eval(`${area} > .ps__rail-y > .ps__thumb-y`, el => getComputedStyle(el).backgroundColor)
  const classesOf = (page, area) => page.$eval(area, el => [...el.classList])

  it('scroll the side navigation, the shortcuts and the menu search with bars in the theme colour', async () => {
    const { context, page } = await pageAs(null, '/dashboards/ecommerce')
    const nav = '[data-test="vertical-nav"] .nav-items'
    assert.ok((await classesOf(page, nav)).includes('ps--active-y'))
    assert.equal(await thumbColour(page, nav), 'rgb(219, 218, 222)')
    // The wheel scrolls the list itself, which shades the header.
    await page.hover(nav)
    await page.mouse.wheel(0, 300)
    await page.waitForSelector('[data-test="vertical-nav"].scrolled')
    assert.ok((await page.$eval(nav, el => el.scrollTop)) > 0)

    await page.click('[data-test="navbar-shortcuts"]')
    await page.waitForSelector('.shortcuts-grid.ps')
    await page.keyboard.press('Escape')

    await page.keyboard.press('Control+k')
    await page.waitForSelector('[data-test="menu-search-suggestions"]')
    assert.ok((await classesOf(page, '.app-bar-search-body')).includes('ps--active-y'))
    await page.keyboard.press('Escape')

    await page.evaluate(() => localStorage.setItem('ORVEN POS-theme', 'dark'))
    await page.reload()
    await page.waitForSelector(`${nav}.ps--active-y`)
    assert.equal(await thumbColour(page, nav), 'rgb(74, 80, 114)')
    await context.close()
  })
})
