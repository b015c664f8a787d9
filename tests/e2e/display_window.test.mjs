// The customer display as a native window under X with a small window
// manager: an ordinary window with one monitor, rebuilt when opened again;
// fullscreen on the other monitor when there are two; and the program
// outliving its main window while the display stays open.
import assert from 'node:assert/strict'
import { execFileSync, spawnSync } from 'node:child_process'
import { existsSync, mkdtempSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { after, before, describe, it } from 'node:test'
import { exe, startXServer, until } from './support.mjs'
import { xSession } from './x_session.mjs'

const closer = join(dirname(exe), 'x-close-window')
const hasWindow = spawnSync(exe, ['--has-window']).status === 0
const tools = ['/usr/bin/Xvfb', '/usr/bin/openbox', '/usr/bin/xwininfo', '/usr/bin/xprop']
const missing = tools.find(t => !existsSync(t))
const skip = !hasWindow
  ? 'the program was built without its window'
  : missing
    ? `${missing} is not installed`
    : !existsSync(closer)
      ? 'x-close-window was not built'
      : false

const xorg = '/usr/lib/xorg/Xorg'
const dummyDriver = '/usr/lib/xorg/modules/drivers/dummy_drv.so'
const twoMonitorSkip = skip || (!existsSync(xorg) || !existsSync(dummyDriver) ? 'Xorg with its dummy driver is not installed' : false)

// Xorg on its dummy driver, whose second output is switched on as an 800x600
// monitor right of the first (1024x768): two monitors as GDK reads them from
// RandR. Xvfb has one output only, and GDK takes no monitor without one.
async function startTwoMonitorXorg() {
  const dir = mkdtempSync(join(tmpdir(), 'orven-xorg-'))
  writeFileSync(
    join(dir, 'xorg.conf'),
    [
      'Section "Device"',
      '  Identifier "dummy"',
      '  Driver "dummy"',
      '  VideoRam 65536',
      'EndSection',
      'Section "Screen"',
      '  Identifier "screen"',
      '  Device "dummy"',
      '  DefaultDepth 24',
      '  SubSection "Display"',
      '    Depth 24',
      '    Virtual 2400 1200',
      '  EndSubSection',
      'EndSection',
      '',
    ].join('\n'),
  )
  const { server, display } = await startXServer(xorg, [
    '-noreset', '-config', join(dir, 'xorg.conf'), '-configdir', join(dir, 'none'), '-logfile', join(dir, 'xorg.log'),
  ])
  const xrandr = (...args) => execFileSync('/usr/bin/xrandr', args, { env: { ...process.env, DISPLAY: display } })
  xrandr('--addmode', 'DUMMY1', '800x600')
  xrandr('--output', 'DUMMY0', '--mode', '1024x768', '--primary', '--output', 'DUMMY1', '--mode', '800x600', '--right-of', 'DUMMY0')
  // The driver marks the new output connected only when the outputs are
  // probed, which GDK's own reading does not do.
  xrandr('--query')
  return { display, server }
}

const one = xSession(() => startXServer('/usr/bin/Xvfb', ['-screen', '0', '1600x1000x24']))

before(async () => {
  if (!skip) await one.start()
})

after(() => one.stop())

describe('the customer display window', { skip }, () => {
  it('opens as an ordinary 900x600 framed window with one monitor, and only once', async () => {
    const p = await one.program()
    try {
      assert.deepEqual(await p.call('close_customer_display'), { status: 200, body: null })
      assert.deepEqual(await p.call('open_customer_display'), { status: 200, body: null })
      const id = await one.oneDisplay()
      await until(() => one.geometry(id).width === 900 && one.geometry(id).height === 600, 'the 900x600 window')
      const hints = one.props(id)
      assert.match(hints, /program specified minimum size: 480 by 320/)
      assert.match(hints, /WM_WINDOW_ROLE\(STRING\) = "customer_display"/)
      assert.doesNotMatch(hints, /_NET_WM_STATE_FULLSCREEN|_NET_WM_STATE_SKIP_TASKBAR/)
      await until(() => /_NET_FRAME_EXTENTS\(CARDINAL\) = \d+, \d+, [1-9]/.test(one.props(id)), 'a frame from the window manager')

      assert.deepEqual(await p.call('open_customer_display'), { status: 200, body: null })
      const again = await one.oneDisplay()
      assert.notEqual(again, id, 'the display is built anew')
      assert.deepEqual(await p.call('close_customer_display'), { status: 200, body: null })
      await until(() => one.windowsTitled('Customer Display').length === 0, 'the display to close')
      assert.equal(p.child.exitCode, null)
    } finally {
      await p.stop()
    }
  })

  it('keeps running when the main window closes until the display closes too', async () => {
    const p = await one.program()
    try {
      assert.deepEqual(await p.call('open_customer_display'), { status: 200, body: null })
      const displayId = await one.oneDisplay()
      const ended = new Promise(r => p.child.once('exit', code => r(code)))
      one.close(one.windowsTitled('ORVEN POS Offline')[0])
      await until(() => one.windowsTitled('ORVEN POS Offline').length === 0, 'the main window to close')
      await new Promise(r => setTimeout(r, 500))
      assert.equal(p.child.exitCode, null, 'the program still runs')
      assert.equal((await p.call('db_get_active_promos')).status, 200, 'the bridge still answers')
      one.close(displayId)
      assert.equal(await Promise.race([ended, new Promise(r => setTimeout(() => r('running'), 10000))]), 0)
    } finally {
      await p.stop()
    }
  })
})

describe('the customer display window on two monitors', { skip: twoMonitorSkip }, () => {
  const two = xSession(startTwoMonitorXorg)
  before(() => two.start())
  after(() => two.stop())

  it('opens fullscreen on the monitor that is not the primary, undecorated and off the taskbar', async () => {
    const p = await two.program()
    try {
      assert.deepEqual(await p.call('open_customer_display'), { status: 200, body: null })
      const id = await two.oneDisplay()
      await until(() => /_NET_WM_STATE_FULLSCREEN/.test(two.props(id)), 'the fullscreen state')
      await until(
        () => JSON.stringify(two.geometry(id)) === JSON.stringify({ x: 1024, y: 0, width: 800, height: 600 }),
        'the window to cover the second monitor',
      )
      const hints = two.props(id)
      assert.match(hints, /_NET_WM_STATE_SKIP_TASKBAR/)
      assert.match(hints, /_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x2, 0x0, 0x0, 0x0, 0x0/, 'no decorations asked for')
      assert.deepEqual(await p.call('close_customer_display'), { status: 200, body: null })
      await until(() => two.windowsTitled('Customer Display').length === 0, 'the display to close')
    } finally {
      await p.stop()
    }
  })
})
