// The customer display as a native window under Xvfb with a small window
// manager: an ordinary window with one monitor, rebuilt when opened again,
// and the program outliving its main window while the display stays open.
import assert from 'node:assert/strict'
import { execFileSync, spawn, spawnSync } from 'node:child_process'
import { existsSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { after, before, describe, it } from 'node:test'
import { ADMIN, exe, startProgram, startXvfb, until } from './support.mjs'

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

let xvfb
let wm
let display

// Xvfb with `args` and openbox on it, as the display the tests use.
async function startX(args) {
  ;({ xvfb, display } = await startXvfb(args))
  wm = spawn('/usr/bin/openbox', [], { env: { ...process.env, DISPLAY: display }, stdio: 'ignore' })
  await until(() => /_NET_SUPPORTING_WM_CHECK\(WINDOW\)/.test(x('xprop', '-root', '_NET_SUPPORTING_WM_CHECK')), 'openbox', 10000)
}

before(async () => {
  if (!skip) await startX(['-screen', '0', '1600x1000x24'])
})

after(() => {
  wm?.kill('SIGTERM')
  xvfb?.kill('SIGTERM')
})

function x(tool, ...args) {
  return execFileSync(`/usr/bin/${tool}`, args, { env: { ...process.env, DISPLAY: display }, encoding: 'utf8' })
}

// The client windows titled `title` (ids as xwininfo prints them). A window
// that goes away while xwininfo walks the tree fails the walk, which is then
// read again.
function windowsTitled(title) {
  for (let attempt = 1; ; attempt++) {
    let tree
    try {
      tree = x('xwininfo', '-root', '-tree')
    } catch (e) {
      if (attempt === 5) throw e
      continue
    }
    return tree
      .split('\n')
      .filter(l => l.includes(`"${title}"`))
      .map(l => l.trim().split(' ')[0])
  }
}

function geometry(id) {
  const info = x('xwininfo', '-id', id)
  const num = label => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1])
  return { x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'), width: num('Width'), height: num('Height') }
}

const props = id => x('xprop', '-id', id)

async function program() {
  const p = await startProgram({ serve: false, env: { DISPLAY: display, WEBKIT_DISABLE_COMPOSITING_MODE: '1' } })
  const post = (name, args, headers = {}) =>
    fetch(`${p.origin}/ipc/${name}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Orven-Token': p.token, ...headers },
      body: JSON.stringify(args),
    })
  await post('db_setup_initialize', {
    data: { nama_toko: 'Toko Uji', admin_nama: 'Admin Uji', admin_username: ADMIN.username, admin_password: ADMIN.password },
  })
  const login = await post('db_login_user', { identifier: ADMIN.username, password: ADMIN.password })
  assert.equal(login.status, 200)
  const ticket = login.headers.get('X-Orven-Actor-Ticket')
  p.call = async name => {
    const res = await post(name, {}, { 'X-Orven-Actor': ticket })
    return { status: res.status, body: JSON.parse((await res.text()) || 'null') }
  }
  await until(() => windowsTitled('ORVEN POS Offline').length === 1, 'the main window', 20000)
  return p
}

async function oneDisplay() {
  await until(() => windowsTitled('Customer Display').length === 1, 'one customer display window', 10000)
  return windowsTitled('Customer Display')[0]
}

describe('the customer display window', { skip }, () => {
  it('opens as an ordinary 900x600 framed window with one monitor, and only once', async () => {
    const p = await program()
    try {
      assert.deepEqual(await p.call('close_customer_display'), { status: 200, body: null })
      assert.deepEqual(await p.call('open_customer_display'), { status: 200, body: null })
      const id = await oneDisplay()
      await until(() => geometry(id).width === 900 && geometry(id).height === 600, 'the 900x600 window')
      const hints = props(id)
      assert.match(hints, /program specified minimum size: 480 by 320/)
      assert.match(hints, /WM_WINDOW_ROLE\(STRING\) = "customer_display"/)
      assert.doesNotMatch(hints, /_NET_WM_STATE_FULLSCREEN|_NET_WM_STATE_SKIP_TASKBAR/)
      await until(() => /_NET_FRAME_EXTENTS\(CARDINAL\) = \d+, \d+, [1-9]/.test(props(id)), 'a frame from the window manager')

      assert.deepEqual(await p.call('open_customer_display'), { status: 200, body: null })
      const again = await oneDisplay()
      assert.notEqual(again, id, 'the display is built anew')
      assert.deepEqual(await p.call('close_customer_display'), { status: 200, body: null })
      await until(() => windowsTitled('Customer Display').length === 0, 'the display to close')
      assert.equal(p.child.exitCode, null)
    } finally {
      await p.stop()
    }
  })

  it('keeps running when the main window closes until the display closes too', async () => {
    const p = await program()
    try {
      assert.deepEqual(await p.call('open_customer_display'), { status: 200, body: null })
      const displayId = await oneDisplay()
      const ended = new Promise(r => p.child.once('exit', code => r(code)))
      execFileSync(closer, [windowsTitled('ORVEN POS Offline')[0]], { env: { ...process.env, DISPLAY: display } })
      await until(() => windowsTitled('ORVEN POS Offline').length === 0, 'the main window to close')
      await new Promise(r => setTimeout(r, 500))
      assert.equal(p.child.exitCode, null, 'the program still runs')
      assert.equal((await p.call('db_get_active_promos')).status, 200, 'the bridge still answers')
      execFileSync(closer, [displayId], { env: { ...process.env, DISPLAY: display } })
      assert.equal(await Promise.race([ended, new Promise(r => setTimeout(() => r('running'), 10000))]), 0)
    } finally {
      await p.stop()
    }
  })
})
