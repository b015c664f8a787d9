// What the tests of the real window share: the X server the window opens on,
// pictures of its screen, X key events, a prepared shop, the page view set
// up as the window's (webkit-eval), which runs scripts in the page, the
// pixels of its pictures, and the processes the window runs.
import { execFile, spawnSync } from 'node:child_process'
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { after, before } from 'node:test'
import { promisify } from 'node:util'
import { addKasirAs, exe, productMakerAs, signedInBridge, startProgram, startXServer } from './support.mjs'
import { colourCount, readXwd, writePng } from './xwd.mjs'

const hasWindow = spawnSync(exe, ['--has-window']).status === 0
const hasXvfb = existsSync('/usr/bin/Xvfb')
export const skip = !hasWindow ? 'the program was built without its window' : !hasXvfb ? 'Xvfb is not installed' : false

const keyPresser = join(dirname(exe), 'x-keys')
export const scanSkip = skip || (!existsSync(keyPresser) ? 'x-keys was not built' : false)

export const evaluator = join(dirname(exe), 'webkit-eval')
export const evalSkip = skip || (!existsSync(evaluator) ? 'webkit-eval was not built' : false)

const smallScreenTools = ['/usr/bin/openbox', '/usr/bin/xwininfo', '/usr/bin/xprop'].find(t => !existsSync(t))
export const smallScreenSkip = evalSkip || (smallScreenTools ? `${smallScreenTools} is not installed` : false)

export const clicker = join(dirname(exe), 'x-click')
export const clickSkip = smallScreenSkip || (!existsSync(keyPresser) || !existsSync(clicker) ? 'x-keys or x-click was not built' : false)

// The surroundings of a window whose text caret holds still (a GTK
// configuration in `dir`), so that a picture of a focused field can hold
// still too.
export function stillCaret(dir) {
  const config = join(dir, 'config')
  mkdirSync(join(config, 'gtk-3.0'), { recursive: true })
  writeFileSync(join(config, 'gtk-3.0', 'settings.ini'), '[Settings]\ngtk-cursor-blink=false\n')
  return { XDG_CONFIG_HOME: config }
}

// An X server for the window tests (1600x1000, no window manager): its
// display, the folder of its screen's picture, the window's surroundings
// there, and `stop`, which ends it and removes the folder.
export async function screenServer() {
  const fbdir = mkdtempSync(join(tmpdir(), 'orven-xvfb-'))
  const { server, display } = await startXServer('/usr/bin/Xvfb', ['-screen', '0', '1600x1000x24', '-fbdir', fbdir])
  for (let i = 0; i < 100 && !existsSync(join(fbdir, 'Xvfb_screen0')); i++) await new Promise(r => setTimeout(r, 100))
  const stop = () => {
    server.kill('SIGTERM')
    rmSync(fbdir, { recursive: true, force: true })
  }
  return { display, fbdir, env: { DISPLAY: display, WEBKIT_DISABLE_COMPOSITING_MODE: '1', ...stillCaret(fbdir) }, stop }
}

// The file's X server, started before its tests.
export const xvfb = { display: null, fbdir: null, env: null, stop: null }

export function useXServer() {
  before(async () => {
    if (!skip) Object.assign(xvfb, await screenServer())
  })
  after(() => xvfb.stop?.())
}

// The screen once it has held still for `looks` looks half a second apart
// below its top `from` rows and shows more than a blank window (and differs
// from `other`, when given); the last look after a minute otherwise.
export async function stillScreen(other = null, looks = 2, from = 0, picture = join(xvfb.fbdir, 'Xvfb_screen0')) {
  let shot
  const below = ({ width, rgb }) => rgb.subarray(from * width * 3)
  for (let i = 0, still = 0; i < 120 && still < looks; i++) {
    await new Promise(r => setTimeout(r, 500))
    const next = readXwd(picture)
    const page = colourCount(next) > 20 && !(other && next.rgb.equals(other.rgb))
    still = shot && page && below(next).equals(below(shot)) ? still + 1 : 0
    shot = next
  }
  return shot
}

// The counter's header shows a clock that ticks every second, in the rows
// above these: the counter holds still below them.
export const COUNTER_CLOCK_ROWS = 160

// Keeps a picture of the screen for a person to look at.
export function keepShot(name, shot) {
  const out = process.env.ORVEN_E2E_SHOTS || join(tmpdir(), 'orven-e2e-shots')
  mkdirSync(out, { recursive: true })
  writePng(join(out, name), shot)
  console.log(`screenshot: ${join(out, name)}`)
}

// Presses keys in the window as X key events (see x_keys.cpp for the
// arguments) on the file's X server, or on the display `on`; answers what it
// printed.
export async function pressKeys(...args) {
  return keysOn(xvfb.display, ...args)
}

export async function keysOn(on, ...args) {
  const { stdout } = await promisify(execFile)(keyPresser, args, { env: { ...process.env, DISPLAY: on } })
  return stdout.trim()
}

// A shop with one product sold by the piece or by the box, and a Kasir,
// prepared through the bridge of a program that then ends: the window opens
// on it at the sign-in screen.
export async function preparedShop(dataDir) {
  const prepared = await startProgram({ dataDir })
  try {
    const { call, actorId } = await signedInBridge(prepared)
    await addKasirAs(call, actorId)
    const { unitId, addProduct } = await productMakerAs(call, actorId)
    await addProduct({
      kode_produk: 'AIR-01',
      nama_produk: 'Air Mineral',
      satuan: [
        { id: null, id_satuan: unitId('PCS'), kode_produk: '8993001', harga_beli: 2000, harga_jual: 3000, konversi: 1, diskon: null },
        { id: null, id_satuan: unitId('BOX'), kode_produk: '8993012', harga_beli: 22000, harga_jual: 33000, konversi: 12, diskon: null },
      ],
      stok_awal: 120,
    })
  } finally {
    await prepared.stop()
  }
}

// The opening of a page script: waits (a minute at most, looking every
// 100 ms) for `check` to answer a value, and answers it.
export const PAGE_UNTIL = `
  const until = async (check, what) => {
    for (const end = Date.now() + 60000; Date.now() < end; await new Promise(r => setTimeout(r, 100))) {
      const value = await check()
      if (value) return value
    }
    throw new Error('waited in vain for ' + what + ' on ' + location.pathname)
  }`

// A page script that signs `account` in as the sign-in screen would (after
// `first`, a script of the same page) and opens `path`.
export const signInAndGo = (account, path, first = '') => `${first}
  const res = await fetch('/ipc/db_login_user', { method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ identifier: ${JSON.stringify(account.username)}, password: ${JSON.stringify(account.password)} }) })
  if (res.status !== 200) throw new Error('login: ' + (await res.text()))
  localStorage.setItem('userActorTicket', res.headers.get('X-Orven-Actor-Ticket'))
  localStorage.setItem('userData', JSON.stringify(await res.json()))
  return 'navigate:' + location.origin + ${JSON.stringify(path)}`

// Runs page scripts in a view set up as the window's, on the file's X
// server: `prelude` before the page's own scripts, then each step in turn
// (a step answers 'navigate:<address>', 'snapshot' or the final answer).
// Answers what the last step answered. The view keeps its own home, so its
// browser storage starts empty.
export async function inWindowView(launchUrl, prelude, steps, { size, seconds } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'orven-webkit-eval-'))
  try {
    const files = [prelude, ...steps].map((text, i) => {
      const path = join(dir, `step-${String(i).padStart(2, '0')}.js`)
      writeFileSync(path, text)
      return path
    })
    const env = { ...process.env, DISPLAY: xvfb.display, HOME: dir, WEBKIT_DISABLE_COMPOSITING_MODE: '1' }
    if (size) env.WEBKIT_EVAL_SIZE = size
    if (seconds) env.WEBKIT_EVAL_SECONDS = String(seconds)
    const { stdout } = await promisify(execFile)(evaluator, [launchUrl, ...files], { env, maxBuffer: 1 << 26 })
    return stdout
  } finally {
    rmSync(dir, { recursive: true, force: true })
  }
}

// The pixels (RGBA) of a box of the view (left, top, width, height) in a
// picture of it, in the page.
export async function pixelsOfShot(src, box) {
  const image = new Image()
  image.src = src
  await image.decode()
  const canvas = Object.assign(document.createElement('canvas'), { width: image.width, height: image.height })
  const context = canvas.getContext('2d', { willReadFrequently: true })
  context.drawImage(image, 0, 0)
  const scale = image.width / innerWidth
  return context.getImageData(...box.map(v => Math.round(v * scale))).data
}

// The state and parent of each process from /proc/<pid>/stat (the command
// name may hold spaces and brackets: the fields follow its last bracket).
export function processes() {
  const found = []
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue
    let text
    try {
      text = readFileSync(`/proc/${entry}/stat`, 'utf8')
    } catch {
      continue // ended meanwhile
    }
    const fields = text.slice(text.lastIndexOf(')') + 2).split(' ')
    found.push({ pid: Number(entry), name: text.slice(text.indexOf('(') + 1, text.lastIndexOf(')')), state: fields[0], parent: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) })
  }
  return found
}
