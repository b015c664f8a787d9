// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest'
import { createBridge } from './bridge'

describe('the file dialogs of the bridge', () => {
  it('shows the in-page dialog when the program has no window, listing folders through the program', async () => {
    let stream
    class FakeEventSource {
      constructor() {
        stream = this
        this.handlers = {}
      }
      addEventListener(kind, fn) {
        ;(this.handlers[kind] ||= []).push(fn)
      }
    }
    const calls = []
    const listing = { path: '/home/kasir/Pictures', parent: '/home/kasir', entries: [{ name: 'logo.png', folder: false }] }
    const bridge = createBridge({
      fetch: async (url, init) => {
        calls.push([url, JSON.parse(init.body), init.headers['X-Orven-Actor']])
        return { status: 200, headers: { get: () => null }, text: async () => JSON.stringify(listing) }
      },
      storage: { getItem: () => 'tiket-admin' },
      EventSource: FakeEventSource,
      location: { pathname: '/' },
      document,
    })
    const filters = [{ name: 'Gambar', extensions: ['png'] }]
    const picked = bridge.open({ multiple: true, defaultPath: '/home/kasir/Pictures/logo.png', filters })
    stream.handlers.hello[0]({ data: JSON.stringify({ client: 'c1', native: false }) })
    await new Promise(r => setTimeout(r, 0))
    const dialog = document.querySelector('[data-orven-path-dialog="open"]')
    await new Promise(r => setTimeout(r, 0))
    dialog.querySelector('[data-orven-path-entry="file"]').click()
    dialog.querySelector('button[type="submit"]').click()
    await expect(picked).resolves.toEqual(['/home/kasir/Pictures/logo.png'])
    expect(calls).toEqual([
      [
        '/ipc/plugin%3Adialog%7Clist_folder',
        { path: '/home/kasir/Pictures', filters, directory: false },
        'tiket-admin',
      ],
    ])
  })
})
