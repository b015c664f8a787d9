import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import { openPage, sessionForTheTests, startWithBrowser } from './support.mjs'

let program
let browser
sessionForTheTests(startWithBrowser, session => ({ program, browser } = session))

// Opens the page's event stream in the browser and keeps what arrives in window.__got.
async function subscribe(page, label, event) {
  return page.evaluate(
    async ({ label, event }) => {
      window.__got = []
      const stream = new EventSource(`/events?label=${label}`)
      const client = await new Promise(resolve =>
        stream.addEventListener('hello', e => resolve(JSON.parse(e.data).client)),
      )
      stream.addEventListener('message', e => window.__got.push(JSON.parse(e.data)))
      window.__client = client
      const res = await fetch('/ipc/' + encodeURIComponent('plugin:event|listen'), {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Orven-Client': client },
        body: JSON.stringify({ event, target: { kind: 'Any' } }),
      })
      return res.json()
    },
    { label, event },
  )
}

async function call(page, name, args, withClient = false) {
  return page.evaluate(
    async ({ name, args, withClient }) => {
      const headers = { 'Content-Type': 'application/json' }
      if (withClient) headers['X-Orven-Client'] = window.__client
      const res = await fetch('/ipc/' + encodeURIComponent(name), { method: 'POST', headers, body: JSON.stringify(args) })
      return { status: res.status, body: await res.json() }
    },
    { name, args, withClient },
  )
}

const payloads = (got, event) => got.filter(m => m.event === event).map(m => m.payload)

describe('window events', () => {
  it('arrive in order at a second page and stop after unlisten', async () => {
    const kasir = await openPage(browser, program)
    const display = await openPage(browser, program, '/customer-display')
    const id = await subscribe(display.page, 'customer_display', 'cart-updated')
    for (let i = 0; i < 30; i++) {
      assert.equal((await call(kasir.page, 'plugin:event|emit', { event: 'cart-updated', payload: { n: i } })).status, 200)
    }
    await display.page.waitForFunction(() => window.__got.length >= 30)
    const got = await display.page.evaluate(() => window.__got)
    assert.deepEqual(
      payloads(got, 'cart-updated').map(p => p.n),
      Array.from({ length: 30 }, (_, i) => i),
    )

    const stop = await call(display.page, 'plugin:event|unlisten', { event: 'cart-updated', eventId: id }, true)
    assert.equal(stop.status, 200)
    await call(kasir.page, 'plugin:event|emit', { event: 'cart-updated', payload: { n: 99 } })
    await call(kasir.page, 'plugin:event|emit', { event: 'marker', payload: 1 })
    // A second subscription proves the stream is still delivering.
    await call(display.page, 'plugin:event|listen', { event: 'marker2', target: { kind: 'Any' } }, true)
    await call(kasir.page, 'plugin:event|emit', { event: 'marker2', payload: 1 })
    await display.page.waitForFunction(() => window.__got.some(m => m.event === 'marker2'))
    const after = await display.page.evaluate(() => window.__got)
    assert.equal(payloads(after, 'cart-updated').length, 30)
    await kasir.context.close()
    await display.context.close()
  })

  it('emit_to reaches the one window only', async () => {
    const kasir = await openPage(browser, program)
    const display = await openPage(browser, program, '/customer-display')
    await subscribe(kasir.page, 'main', 'total')
    await subscribe(display.page, 'customer_display', 'total')
    const sent = await call(kasir.page, 'plugin:event|emit_to', { target: 'customer_display', event: 'total', payload: 15000 })
    assert.equal(sent.status, 200)
    await call(kasir.page, 'plugin:event|emit', { event: 'total', payload: 'semua' })
    await display.page.waitForFunction(() => window.__got.length >= 2)
    await kasir.page.waitForFunction(() => window.__got.length >= 1)
    assert.deepEqual(payloads(await display.page.evaluate(() => window.__got), 'total'), [15000, 'semua'])
    assert.deepEqual(payloads(await kasir.page.evaluate(() => window.__got), 'total'), ['semua'])
    await kasir.context.close()
    await display.context.close()
  })
})

describe('built-in commands', () => {
  it('answers the version and refuses commands outside the permission list', async () => {
    const { context, page } = await openPage(browser, program)
    assert.deepEqual(await call(page, 'plugin:app|version', {}), { status: 200, body: '0.10.5' })
    for (const name of ['plugin:window|close', 'plugin:dialog|message', 'plugin:process|exit', 'plugin:webview|print']) {
      assert.deepEqual(await call(page, name, {}), { status: 400, body: `Command ${name} not allowed by ACL` })
    }
    assert.deepEqual(await call(page, 'plugin:updater|check', { timeout: 8000 }), { status: 200, body: null })
    await context.close()
  })
})
