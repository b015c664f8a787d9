// One smoke test of the real window: the program under Xvfb opens the page
// in its WebKitGTK window, and a picture of the screen is kept.
import assert from 'node:assert/strict'
import { spawn, spawnSync } from 'node:child_process'
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, before, it } from 'node:test'
import { exe, startProgram } from './support.mjs'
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
  // Xvfb picks a free display itself and names it on the extra descriptor.
  xvfb = spawn('/usr/bin/Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-fbdir', fbdir, '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  })
  display = await new Promise((resolve, reject) => {
    let text = ''
    xvfb.stdio[3].on('data', chunk => {
      text += chunk
      if (text.includes('\n')) resolve(`:${text.trim()}`)
    })
    xvfb.once('exit', code => reject(new Error(`Xvfb ended with ${code}`)))
  })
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
    // The window shows the page once WebKit has loaded and painted it.
    for (let i = 0; i < 120; i++) {
      await new Promise(r => setTimeout(r, 500))
      shot = readXwd(join(fbdir, 'Xvfb_screen0'))
      if (colourCount(shot) > 20) break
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
