// The customer display in a browser: a second tab at "/customer-display"
// follows the counter over the event stream. The display's timers run on a
// fake clock, so its five-second thank-you and its thirty seconds of silence
// pass at once. At the display window's own sizes the total and the
// payment's figures stand whole on one line up to the largest total a sale
// can have, and the line just rung up stays in view on the display and in
// the counter's cart.
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { oneLine, productMaker, startSignedIn, until } from './support.mjs'

let session
let program
let context
let page
let display

before(async () => {
  session = await startSignedIn()
  ;({ program, context, page } = session)
  const { unitId, addProduct } = await productMaker(page)
  const pcs = unitId('PCS')
  await addProduct({
    kode_produk: 'BRS-05',
    nama_produk: 'Beras Premium 5kg',
    satuan: [{ id: null, id_satuan: pcs, kode_produk: '8993005', harga_beli: 60000, harga_jual: 73000, konversi: 1, diskon: null }],
    stok_awal: 10,
  })
  // No printer here: the receipt goes nowhere.
  await page.route('**/ipc/print_struk', route =>
    route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify('ok') }),
  )
})
after(async () => {
  await session?.stop()
})

const dot = p => p.locator('[data-test="cd-dot"]')
const connectedDot = p => dot(p).and(p.locator('[data-connected="true"]'))
const search = () => page.locator('[data-test="kasir-search"] input')
const notice = text => page.locator('.v-snackbar').filter({ hasText: text }).waitFor()

// Keeps every message the page's event stream brings, in order, as
// { event, items } (items: the lines of a cart update), so that a test can
// wait for a message to arrive before it looks at what the page made of it.
function recordStream() {
  window.__streamed = []
  const Native = window.EventSource
  window.EventSource = class extends Native {
    constructor(...args) {
      super(...args)
      this.addEventListener('message', e => {
        const message = JSON.parse(e.data)
        window.__streamed.push({ event: message.event, items: message.payload?.items?.length ?? null })
      })
    }
  }
}
const streamed = p => p.evaluate(() => window.__streamed)

async function openCounter() {
  await page.bringToFront()
  await page.goto(program.origin + '/penjualan/kasir')
  await until(() => search().evaluate(el => el === document.activeElement), 'the search field to take the focus', 20000)
}

// The counter without the sale an earlier test left in its autosave.
async function openEmptyCounter() {
  await page.evaluate(() => localStorage.removeItem('pos_kasir_cart_v2'))
  await openCounter()
  assert.equal(await page.locator('[data-test="cart-line"]').count(), 0)
}

// The product found by the search field and picked from its list.
async function scan(text) {
  await search().fill(text)
  await page.locator('[data-test="search-result"]').first().click()
  await page.locator('[data-test="cart-line"]').first().waitFor()
}

describe('the customer display in a second tab', () => {
  it('shows the welcome screen with the red dot until the counter opens, then follows the sale', async () => {
    display = await context.newPage()
    await display.clock.install()
    await display.addInitScript(recordStream)
    await display.goto(program.origin + '/customer-display')
    await display.locator('[data-test="cd-welcome"]').waitFor()
    assert.equal(await dot(display).getAttribute('data-connected'), 'false')
    assert.equal(await dot(display).getAttribute('title'), 'Menunggu koneksi kasir...')
    assert.equal(await display.locator('[data-test="cd-store-name"]').textContent(), 'TOKO SAYA')

    await openCounter()
    await connectedDot(display).waitFor()
    assert.equal(await dot(display).getAttribute('title'), 'Terhubung ke kasir')
    await page.locator('[data-test="display-button"]').filter({ hasText: 'Display ●' }).waitFor()

    await scan('Beras')
    await display.locator('[data-test="cd-item"]').filter({ hasText: 'Beras Premium 5kg' }).waitFor()
    await display.locator('[data-test="cd-total"]').filter({ hasText: 'Rp 73.000' }).waitFor()
    assert.match(await display.locator('[data-test="cd-customer"]').innerText(), /UMUM/)

    await page.keyboard.press('End')
    await page.locator('[data-test="payment-dialog"]').waitFor()
    await display.locator('[data-test="cd-bayar"]').filter({ hasText: 'Rp 73.000' }).waitFor()
    assert.equal(await display.locator('[data-test="cd-kembalian"]').textContent(), 'Rp 0')
    const amount = page.locator('[data-test="payment-amount"] input')
    await until(() => amount.evaluate(el => el === document.activeElement), 'the amount field')
    await amount.fill('100000')
    await display.locator('[data-test="cd-kembalian"]').filter({ hasText: 'Rp 27.000' }).waitFor()
    assert.equal(await display.locator('[data-test="cd-bayar"]').textContent(), 'Rp 100.000')

    await amount.press('Enter')
    await display.locator('[data-test="cd-success"]').filter({ hasText: 'Terima Kasih!' }).waitFor()
    // The emptied cart that follows the sale leaves the thank-you standing.
    const emptiedAfterSale = messages => {
      const sale = messages.findLastIndex(m => m.event === 'cd:transaction_success')
      return sale >= 0 && messages.slice(sale + 1).some(m => m.event === 'cd:cart_update' && m.items === 0)
    }
    await until(async () => emptiedAfterSale(await streamed(display)), 'the emptied cart at the display')
    assert.equal(await display.locator('[data-test="cd-success"]').count(), 1)
    await display.clock.runFor(5000)
    await display.locator('[data-test="cd-welcome"]').waitFor()
  })

  it('returns to the welcome screen after 30 seconds without a word from the counter', async () => {
    await scan('Beras')
    await display.locator('[data-test="cd-item"]').waitFor()
    // Leaving the counter stops its heartbeat; the display keeps its screen.
    await page.goto(program.origin + '/')
    assert.equal(await display.locator('[data-test="cd-sale"]').count(), 1)
    await display.clock.runFor(30000)
    await display.locator('[data-test="cd-welcome"]').waitFor()
    assert.equal(await dot(display).getAttribute('data-connected'), 'true')
    await display.close()
  })

  it('opens the display tab from the dialog with the typed store name, and closes it again', async () => {
    // The sale left by the test before would come back from the autosave and
    // put the display on its sale screen; this one starts from an empty counter.
    await openEmptyCounter()
    await page.locator('[data-test="display-button"]').click()
    const dialog = page.locator('[data-test="display-dialog"]')
    await dialog.waitFor()
    const storeName = page.locator('[data-test="display-store-name"] input')
    await storeName.fill('Toko Berkah Jaya')
    assert.equal(await page.evaluate(() => localStorage.getItem('cd_store_name')), 'Toko Berkah Jaya')

    const opened = context.waitForEvent('page')
    const told = notice('Customer display dibuka')
    await dialog.getByRole('button', { name: /Buka (Display|Ulang)/ }).click()
    const tab = await opened
    await told
    await tab.waitForLoadState()
    assert.equal(new URL(tab.url()).pathname, '/customer-display')
    await tab.locator('[data-test="cd-store-name"]').filter({ hasText: 'Toko Berkah Jaya' }).waitFor()
    assert.equal(await tab.title(), 'Customer Display — Toko Berkah Jaya')
    await page.bringToFront()
    await connectedDot(tab).waitFor()

    await page.locator('[data-test="display-button"]').filter({ hasText: 'Display ●' }).click()
    const closed = tab.waitForEvent('close')
    await page.locator('[data-test="display-close"]').click()
    await closed
    await page.locator('[data-test="display-button"]').filter({ hasText: /^\s*Display\s*$/ }).waitFor()
  })

  it('shows the sale of the counter on a display opened in the middle of it, however late the answer comes', async () => {
    await openEmptyCounter()
    await scan('Beras')
    // A slow machine: the display's event stream comes late, and the
    // counter's answer to its "cd:ready" is held until the test lets it go.
    const held = []
    const isEmit = url => decodeURIComponent(url.pathname) === '/ipc/plugin:event|emit'
    await page.route(isEmit, route => {
      if (route.request().postDataJSON().event === 'cd:cart_update') held.push(route)
      else route.continue()
    })
    const tab = await context.newPage()
    await tab.route(url => url.pathname === '/events', async route => {
      await new Promise(r => setTimeout(r, 1000))
      await route.continue()
    })
    await tab.goto(program.origin + '/customer-display')
    await until(() => held.length > 0, "the counter's answer to the display", 20000)
    // Held back, the answer has not reached the display: the welcome screen stands.
    assert.equal(await tab.locator('[data-test="cd-welcome"]').count(), 1)

    for (const route of held) await route.continue()
    await page.unroute(isEmit)
    await tab.locator('[data-test="cd-item"]').filter({ hasText: 'Beras Premium 5kg' }).waitFor()
    await tab.locator('[data-test="cd-total"]').filter({ hasText: 'Rp 73.000' }).waitFor()
    const storeName = (await page.locator('[data-test="store-name"]').textContent()).trim()
    assert.equal(await tab.locator('.cd-sale-store').textContent(), storeName)
    await tab.close()
  })
})

// A message of the counter to every display, sent as the counter's page sends it.
const tellDisplays = (event, payload) =>
  page.evaluate(
    async ({ event, payload }) => {
      const res = await fetch('/ipc/' + encodeURIComponent('plugin:event|emit'), {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ event, payload }),
      })
      if (res.status !== 200) throw new Error(`emit ${event}: ${res.status}`)
    },
    { event, payload },
  )

// The largest whole rupiah a sale takes (2^53 - 1).
const MAX_RUPIAH = 9_007_199_254_740_991

describe('the customer display at its own size', () => {
  // The display window opens at 900 x 600 beside one monitor; 800 x 600 is
  // the least it is made.
  const SIZES = [
    { width: 900, height: 600 },
    { width: 800, height: 600 },
  ]
  // Each total, of a cart of one line, with whether that line's price and
  // subtotal are to stand whole too: a line's figures widen their columns
  // only as far as the product's name leaves room.
  const TOTALS = [
    [1_250_000, 'Rp 1.250.000', true],
    [2_845_900, 'Rp 2.845.900', true],
    [114_229_500, 'Rp 114.229.500', true],
    [987_654_321_000, 'Rp 987.654.321.000', false],
    [MAX_RUPIAH, 'Rp 9.007.199.254.740.991', false],
  ]
  for (const size of SIZES) {
    it(`at ${size.width} x ${size.height} keeps the total and the payment on one line inside their boxes, up to Rp 9.007.199.254.740.991`, async () => {
      // No counter: the test alone speaks to the display.
      await page.goto(program.origin + '/')
      const tab = await context.newPage()
      await tab.setViewportSize(size)
      // The display says "cd:ready" once it listens: what is sent before is lost.
      const ready = tab.waitForRequest(
        r => decodeURIComponent(new URL(r.url()).pathname) === '/ipc/plugin:event|emit' && r.postDataJSON()?.event === 'cd:ready',
      )
      await tab.goto(program.origin + '/customer-display')
      await ready
      // Measured at rest: once the faces of the font the figures need have loaded.
      const fontsLoaded = () => until(() => tab.evaluate(() => document.fonts.status === 'loaded'), 'the fonts of the display')
      const faults = []
      for (const [total, text, lineWhole] of TOTALS) {
        const line = { id_produk: 1, id_satuan: 1, nama_produk: 'Minyak Goreng 2 Liter', nama_satuan: 'PCS', qty: 1, harga_jual: total, subtotal: total }
        await tellDisplays('cd:cart_update', { items: [line], total, totalDiskon: 0, member: null })
        await tab.locator('[data-test="cd-total"]').filter({ hasText: text }).waitFor()
        await fontsLoaded()
        if (lineWhole) {
          const cells = await tab.locator('[data-test="cd-item"] > div').evaluateAll(divs => {
            const list = divs[0].closest('.cd-items').getBoundingClientRect()
            return divs.slice(1).map(el => {
              const range = document.createRange()
              range.selectNodeContents(el)
              const rects = [...range.getClientRects()].filter(r => r.width > 0)
              const oneLine = Math.max(...rects.map(r => r.top)) < Math.min(...rects.map(r => r.bottom))
              return { text: el.textContent.trim(), whole: oneLine && Math.max(...rects.map(r => r.right)) <= list.right }
            })
          })
          for (const c of cells) if (!c.whole) faults.push(`${text} line: ${c.text} not whole in the list`)
        }
        await tellDisplays('cd:payment_open', { bayar: total, total })
        await tab.locator('[data-test="cd-bayar"]').filter({ hasText: text }).waitFor()
        await fontsLoaded()
        for (const name of ['cd-total', 'cd-bayar', 'cd-kembalian']) {
          const figure = tab.locator(`[data-test="${name}"]`)
          const fit = await figure.evaluate(el => {
            const range = document.createRange()
            range.selectNodeContents(el)
            const text = range.getBoundingClientRect()
            const box = el.getBoundingClientRect()
            return { textWidth: text.width, boxWidth: el.clientWidth, inside: text.left >= box.left - 0.5 && text.right <= box.right + 0.5 }
          })
          if (!(await oneLine(figure))) faults.push(`${text} ${name}: on more than one line`)
          if (!fit.inside) faults.push(`${text} ${name}: ${fit.textWidth.toFixed(1)} px in a ${fit.boxWidth} px box`)
        }
        // A figure made smaller fills its box: it is scaled to it, not shrunk beyond.
        const total_ = tab.locator('[data-test="cd-total"]')
        const [fontSize, textWidth, boxWidth] = await total_.evaluate(el => {
          const range = document.createRange()
          range.selectNodeContents(el)
          return [parseFloat(getComputedStyle(el).fontSize), range.getBoundingClientRect().width, el.clientWidth]
        })
        if (fontSize < 41.6 && textWidth < boxWidth * 0.95) faults.push(`${text}: ${fontSize}px leaves ${textWidth.toFixed(1)} of ${boxWidth} px`)
      }
      await tab.close()
      assert.deepEqual(faults, [])
    })
  }
})

describe('the line just rung up in view', () => {
  // Seven lines overflow the counter's cart at 1366 x 768 and the display
  // window at its own 900 x 600 and at 800 x 480.
  const DISPLAY_SIZES = [
    { width: 900, height: 600 },
    { width: 800, height: 480 },
  ]
  const GOODS = ['Gula Aren 1kg', 'Kopi Bubuk 200g', 'Susu Kental Manis', 'Mi Instan Goreng', 'Sabun Mandi Cair', 'Kecap Manis 600ml']

  // Whether row `index` of the box `box` (rows `rows`) lies whole in the box's
  // visible part and in the window; and whether the box has more than it shows.
  const seen = (p, box, rows, index) =>
    p.evaluate(
      ({ box, rows, index }) => {
        const list = document.querySelector(box)
        const row = list.querySelectorAll(rows)[index].getBoundingClientRect()
        const view = list.getBoundingClientRect()
        const top = view.top + list.clientTop
        const whole = row.top >= top - 1 && row.bottom <= top + list.clientHeight + 1 && row.bottom <= innerHeight + 1
        return { whole, overflows: list.scrollHeight > list.clientHeight }
      },
      { box, rows, index },
    )

  it('keeps the newest line in view in the cart at 1366 x 768 and on the display at 900 x 600 and 800 x 480', async () => {
    const { unitId, addProduct } = await productMaker(page)
    for (const [i, nama_produk] of GOODS.entries()) {
      await addProduct({
        kode_produk: `LIN-0${i + 1}`,
        nama_produk,
        satuan: [{ id: null, id_satuan: unitId('PCS'), kode_produk: `899700${i + 1}`, harga_beli: 7000, harga_jual: 9000, konversi: 1, diskon: null }],
        stok_awal: 20,
      })
    }
    const displays = []
    for (const size of DISPLAY_SIZES) {
      const tab = await context.newPage()
      await tab.setViewportSize(size)
      await tab.goto(program.origin + '/customer-display')
      await tab.locator('[data-test="cd-welcome"]').waitFor()
      displays.push({ size, tab })
    }
    await page.setViewportSize({ width: 1366, height: 768 })
    await openEmptyCounter()
    for (const { tab } of displays) await connectedDot(tab).waitFor()

    const faults = []
    // Each line rung up, then the second line once more: its quantity changes
    // high up in the list, which scrolls back to it.
    const rungUp = [['Beras', 0], ...GOODS.map((name, i) => [name, i + 1]), [GOODS[0], 1]]
    for (const [step, [name, index]] of rungUp.entries()) {
      const count = Math.min(step + 1, 7)
      await search().fill(name)
      await page.locator('[data-test="search-result"]').filter({ hasText: name }).first().click()
      await until(async () => (await page.locator('[data-test="cart-line"]').count()) === count, `${count} lines in the cart`)
      const qty = step === 7 ? '2' : '1'
      await page.locator('[data-test="cart-line"]').nth(index).locator('[data-test="cart-line-qty"]').filter({ hasText: qty }).waitFor()
      const cart = await seen(page, '[data-test="cart-lines"]', '[data-test="cart-line"]', index)
      if (!cart.whole) faults.push(`cart: ${name} (line ${index + 1} of ${count}) out of view`)
      if (step === 6 && !cart.overflows) faults.push('cart: seven lines fit without scrolling')
      for (const { size, tab } of displays) {
        const row = tab.locator('[data-test="cd-item"]').nth(index)
        await until(async () => (await tab.locator('[data-test="cd-item"]').count()) === count, `${count} lines on the display`)
        await row.locator('div').nth(1).filter({ hasText: qty }).waitFor()
        const shown = await seen(tab, '.cd-items', '[data-test="cd-item"]', index)
        if (!shown.whole) faults.push(`display ${size.width}x${size.height}: ${name} (line ${index + 1} of ${count}) out of view`)
        if (step === 6 && !shown.overflows) faults.push(`display ${size.width}x${size.height}: seven lines fit without scrolling`)
      }
    }
    for (const { tab } of displays) await tab.close()
    assert.deepEqual(faults, [])
  })
})
