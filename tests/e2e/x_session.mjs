// One X server with a small window manager (openbox) on it, and the helpers
// that read its windows, for the tests of the program's native windows.
import { execFileSync, spawn } from 'node:child_process'
import { dirname, join } from 'node:path'
import { exe, signedInBridge, startProgram, until } from './support.mjs'

const closer = join(dirname(exe), 'x-close-window')

// `start` launches the server and resolves to { server, display }, as
// startXServer does.
export function xSession(start) {
  const session = { display: null, processes: [] }
  const run = (tool, ...args) =>
    execFileSync(`/usr/bin/${tool}`, args, { env: { ...process.env, DISPLAY: session.display }, encoding: 'utf8' })
  session.run = run

  session.start = async () => {
    const { server, display } = await start()
    session.display = display
    session.processes.push(server)
    const wm = spawn('/usr/bin/openbox', [], { env: { ...process.env, DISPLAY: session.display }, stdio: 'ignore' })
    session.processes.unshift(wm)
    // On a machine busy with the other browser tests the window manager has
    // been seen to take over ten seconds to claim the screen; one that ends
    // instead is named at once.
    const ended = { code: null }
    wm.once('exit', code => (ended.code = code ?? 'a signal'))
    await until(
      () => {
        if (ended.code !== null) throw new Error(`openbox ended with ${ended.code}`)
        return /_NET_SUPPORTING_WM_CHECK\(WINDOW\)/.test(run('xprop', '-root', '_NET_SUPPORTING_WM_CHECK'))
      },
      'openbox',
      60000,
    )
  }
  session.stop = () => session.processes.forEach(p => p.kill('SIGTERM'))

  // The client windows titled `title` (ids as xwininfo prints them). A window
  // that goes away while xwininfo walks the tree fails the walk, which is then
  // read again.
  session.windowsTitled = title => {
    for (let attempt = 1; ; attempt++) {
      let tree
      try {
        tree = run('xwininfo', '-root', '-tree')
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

  session.geometry = id => {
    const info = run('xwininfo', '-id', id)
    const num = label => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1])
    return { x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'), width: num('Width'), height: num('Height') }
  }

  session.props = id => run('xprop', '-id', id)

  session.close = id => execFileSync(closer, [id], { env: { ...process.env, DISPLAY: session.display } })

  // The program in its window on this display, set up and signed in as the
  // admin; `call(name)` posts a command as that admin.
  // `env` adds to the program's surroundings.
  session.program = async (env = {}) => {
    const p = await startProgram({ serve: false, env: { DISPLAY: session.display, WEBKIT_DISABLE_COMPOSITING_MODE: '1', ...env } })
    const { command } = await signedInBridge(p)
    p.call = name => command(name)
    await until(() => session.windowsTitled('ORVEN POS Offline').length === 1, 'the main window', 20000)
    return p
  }

  session.oneDisplay = async () => {
    await until(() => session.windowsTitled('Customer Display').length === 1, 'one customer display window', 10000)
    return session.windowsTitled('Customer Display')[0]
  }
  return session
}

