// The real window: the program under Xvfb opens the page in its WebKitGTK
// window (a picture of the screen is kept), ends at once on a stop signal,
// and its counter recognises a barcode scanner's keys sent as X key events.
// The scans keep a scanner's pace only on a machine the other browser files
// leave quiet, so this file runs last; the window's other tests, which wait
// for what they measure, are in window_screens.test.mjs.
import assert from 'node:assert/strict'
import http from 'node:http'
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { it } from 'node:test'
import { KASIR, printScanTimes, runSql, startProgram, until } from './support.mjs'
import { COUNTER_CLOCK_ROWS, keepShot, preparedShop, pressKeys, scanSkip, skip, stillScreen, useXServer, xvfb } from './window_support.mjs'
import { colourCount, readXwd } from './xwd.mjs'

useXServer()

it('opens the page in the native window', { skip, timeout: 120000 }, async () => {
  const program = await startProgram({ serve: false, env: xvfb.env })
  try {
    // The window shows the page once WebKit has loaded and painted it; the
    // loading screen spins, so a picture that holds still is the page itself.
    const shot = await stillScreen()
    keepShot('main-window.png', shot)
    assert.ok(colourCount(shot) > 20, 'the screen shows more than a blank window')
    assert.equal(program.child.exitCode, null, 'the program is still running')
  } finally {
    await program.stop()
  }
})

// Opens an event stream with the secret; resolves with how it ended:
// 'refused' (no connection), 'closed' (it was open and then ended).
function eventStream(program, onHello = () => {}) {
  return new Promise(resolve => {
    const req = http.get(
      { host: '127.0.0.1', port: program.port, path: '/events', headers: { 'X-Orven-Token': program.token } },
      res => {
        res.on('data', chunk => String(chunk).includes('event: hello') && onHello())
        res.on('close', () => resolve('closed'))
      },
    )
    req.on('error', () => resolve('refused'))
  })
}

it('ends at once on a stop signal while event streams keep connecting', { skip, timeout: 120000 }, async () => {
  const program = await startProgram({ serve: false, env: xvfb.env })
  try {
    let helloSeen
    const hello = new Promise(r => (helloSeen = r))
    const first = eventStream(program, helloSeen)
    await hello
    const exited = new Promise(r => program.child.once('exit', (code, signal) => r({ code, signal })))
    let stopping = false
    const late = []
    const churn = (async () => {
      while (!stopping) {
        late.push(eventStream(program))
        await new Promise(r => setTimeout(r, 5))
      }
    })()
    program.child.kill('SIGTERM')
    // Generous: the close waits for no stream, so it takes far less.
    const ended = await Promise.race([exited, new Promise(r => setTimeout(() => r('still running'), 10000))])
    stopping = true
    await churn
    assert.deepEqual(ended, { code: 0, signal: null })
    assert.equal(await first, 'closed')
    await Promise.all(late)
  } finally {
    await program.stop()
  }
})

// A part of the 1400x900 window below the cart, which the unit dialog's
// scrim darkens and nothing else on the counter changes: the search column
// grows and shrinks with what is typed, the cart by its first line only.
const DIALOG_REGION = '1150,700,100,40'
const WATCH_MS = '30000'

it('recognises ten scans at 5 ms a key as X key events, each opening the unit dialog, and takes a payment typed at once after End', { skip: scanSkip, timeout: 600000 }, async () => {
  const dataDir = mkdtempSync(join(tmpdir(), 'orven-window-shop-'))
  try {
    await preparedShop(dataDir)
    const program = await startProgram({ serve: false, dataDir, env: xvfb.env })
    try {
      // The sign-in form shows a moment before its first field takes the
      // focus, and a key typed in that moment is lost: two seconds still.
      const login = await stillScreen(null, 4)
      await pressKeys('--delay', '30', ...KASIR.username, 'Tab', ...KASIR.password, 'Return')
      // A Kasir's home is the counter; the sign-in button's spinner may show
      // the same picture at two looks, four do not.
      keepShot('window-counter.png', await stillScreen(login, 4, COUNTER_CLOCK_ROWS))

      // Each step first waits for the region to be at rest, the counter's or
      // the open dialog's: the first time by holding still for a second (a
      // busy window paints seldom, and a picture taken before a dialog has
      // closed would hide the next one), later by showing the picture it
      // rested in then, which is told the moment it is drawn.
      const watch = rest => ['--settle', '1000', '--rest', join(xvfb.fbdir, rest), '--watch', DIALOG_REGION, '--timeout', WATCH_MS]
      const counter = watch('counter.rest')
      const dialog = watch('dialog.rest')
      const times = []
      for (let i = 1; i <= 10; i++) {
        const shown = await pressKeys('--delay', '5', ...counter, ...'8993001', 'Return').catch(e =>
          assert.fail(`scan ${i} opened no unit dialog: ${e.stderr}`),
        )
        times.push(Number(shown))
        if (i === 1) keepShot('window-unit-dialog.png', readXwd(join(xvfb.fbdir, 'Xvfb_screen0')))
        // Enter adds the piece the scanned barcode highlighted, and the dialog closes.
        await pressKeys(...dialog, '--lighten', '4', 'Return').catch(e => assert.fail(`the unit dialog of scan ${i} stayed: ${e.stderr}`))
      }
      // F3 holds the cart: the held cart is the counter's state in the database.
      await pressKeys('F3')
      const held = () => runSql(program, 'SELECT cart_json FROM penjualan_pending')
      await until(() => held().length === 1, 'the held cart', 20000)
      const lines = JSON.parse(held()[0]).map(l => `${l.kode_produk}|${l.nama_satuan}|${l.qty}`)
      assert.deepEqual(lines, ['AIR-01|PCS|10'])
      printScanTimes('window (WebKitGTK, X key event to the first darker picture)', times)

      // Two pieces, then End and "50.000" typed at once at 40 ms a key: the
      // window reads the amount as the page writes it and loses no key to
      // the dialog's opening.
      for (let i = 1; i <= 2; i++) {
        await pressKeys('--delay', '5', ...counter, ...'8993001', 'Return').catch(e => assert.fail(`piece ${i}: ${e.stderr}`))
        await pressKeys(...dialog, '--lighten', '4', 'Return').catch(e => assert.fail(`piece ${i}: ${e.stderr}`))
      }
      await pressKeys('--delay', '40', 'End', ...'50.000', 'Return')
      const sale = () => runSql(program, 'SELECT total_harga, bayar FROM penjualan')
      await until(() => sale().length === 1, 'the sale paid in the window', 20000)
      assert.deepEqual(sale(), ['6000|50000'])
    } finally {
      await program.stop()
    }
  } finally {
    rmSync(dataDir, { recursive: true, force: true })
  }
})
