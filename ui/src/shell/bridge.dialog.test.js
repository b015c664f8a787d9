// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest'
import { askPathInPage, createBridge } from './bridge'

function openDialog(kind, options) {
  const answer = askPathInPage(document, kind, options)
  const dialog = document.querySelector(`[data-orven-path-dialog="${kind}"]`)
  return { answer, dialog, input: dialog.querySelector('input[name="path"]') }
}

describe('the in-page path dialog', () => {
  it('starts from the default path, names the file kinds and answers the typed path', async () => {
    const { answer, dialog, input } = openDialog('save', {
      defaultPath: '/home/kasir/Documents/laporan.csv',
      filters: [{ name: 'CSV', extensions: ['csv'] }],
    })
    expect(input.value).toBe('/home/kasir/Documents/laporan.csv')
    expect(dialog.textContent).toContain('Simpan berkas')
    expect(dialog.textContent).toContain('Jenis berkas: CSV (*.csv)')
    input.value = '  /home/kasir/Documents/juni.csv  '
    dialog.querySelector('button[type="submit"]').click()
    await expect(answer).resolves.toBe('/home/kasir/Documents/juni.csv')
    expect(document.querySelector('[data-orven-path-dialog]')).toBeNull()
  })

  it('answers null when cancelled or left empty', async () => {
    const first = openDialog('open', { directory: true })
    expect(first.dialog.textContent).toContain('Pilih folder')
    first.dialog.querySelector('button[type="button"]').click()
    await expect(first.answer).resolves.toBeNull()

    const second = openDialog('open', {})
    second.dialog.querySelector('button[type="submit"]').click()
    await expect(second.answer).resolves.toBeNull()
  })

  it('is what the bridge shows when the program has no window', async () => {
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
    const bridge = createBridge({
      fetch: async url => {
        calls.push(url)
        return { status: 200, headers: { get: () => null }, text: async () => 'null' }
      },
      storage: null,
      EventSource: FakeEventSource,
      location: { pathname: '/' },
      document,
    })
    const picked = bridge.open({ multiple: true, defaultPath: '/home/kasir/Pictures/logo.png' })
    stream.handlers.hello[0]({ data: JSON.stringify({ client: 'c1', native: false }) })
    await new Promise(r => setTimeout(r, 0))
    const dialog = document.querySelector('[data-orven-path-dialog="open"]')
    dialog.querySelector('button[type="submit"]').click()
    await expect(picked).resolves.toEqual(['/home/kasir/Pictures/logo.png'])
    expect(calls).toEqual([])
  })
})
