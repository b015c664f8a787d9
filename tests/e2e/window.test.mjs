// One smoke test of the real window: the program under Xvfb opens the page
// in its WebKitGTK window, and a picture of the screen is kept.
import assert from 'node:assert/strict'
import { spawnSync } from 'node:child_process'
import http from 'node:http'
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, before, it } from 'node:test'
import { exe, startProgram, startXServer } from './support.mjs'
import { colourCount, readXwd, writePng } from './xwd.mjs'

const hasWindow = spawnSync(exe, ['--has-window']).status === 0
const hasXvfb = existsSync('/usr/bin/Xvfb')
const skip = !hasWindow ? 'the program was built without its window' : !hasXvfb ? 'Xvfb is not installed' : false

let xvfb
let fbdir
let display

before(async () => {
  if (skip) return
  fbdir = mkdtempSync(join(tmpdir(), 'orven-xvfb-'))
  ;({ server: xvfb, display } = await startXServer('/usr/bin/Xvfb', ['-screen', '0', '1600x1000x24', '-fbdir', fbdir]))
  for (let i = 0; i < 100 && !existsSync(join(fbdir, 'Xvfb_screen0')); i++) await new Promise(r => setTimeout(r, 100))
})

after(() => {
  xvfb?.kill('SIGTERM')
  if (fbdir) rmSync(fbdir, { recursive: true, force: true })
})

it('opens the page in the native window', { skip, timeout: 120000 }, async () => {
  const program = await startProgram({ serve: false, env: { DISPLAY: display, WEBKIT_DISABLE_COMPOSITING_MODE: '1' } })
  try {
    let shot
    // The window shows the page once WebKit has loaded and painted it; the
    // loading screen spins, so a picture that holds still is the page itself.
    for (let i = 0, still = 0; i < 120 && still < 2; i++) {
      await new Promise(r => setTimeout(r, 500))
      const next = readXwd(join(fbdir, 'Xvfb_screen0'))
      still = shot && colourCount(next) > 20 && next.rgb.equals(shot.rgb) ? still + 1 : 0
      shot = next
    }
    const out = process.env.ORVEN_E2E_SHOTS || join(tmpdir(), 'orven-e2e-shots')
    mkdirSync(out, { recursive: true })
    writePng(join(out, 'main-window.png'), shot)
    console.log(`screenshot: ${join(out, 'main-window.png')}`)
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
  const program = await startProgram({ serve: false, env: { DISPLAY: display, WEBKIT_DISABLE_COMPOSITING_MODE: '1' } })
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
