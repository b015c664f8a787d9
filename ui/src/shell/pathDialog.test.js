// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest'
import { defineComponent } from 'vue'
import { createMemoryHistory } from 'vue-router'
import { createAppRouter } from './router'
import {
  EMPTY_FOLDER_MESSAGE,
  NEEDS_FULL_PATH_MESSAGE,
  askPathInPage,
  cancelPathDialogs,
  decideChoice,
  nextInside,
  normalizePath,
  placeInFolder,
  splitDefaultPath,
} from './pathDialog'

const tick = () => new Promise(r => setTimeout(r, 0))

describe('paths of the in-page dialog', () => {
  it('normalizes, places bare names in the folder shown and splits a default path', () => {
    const cases = [
      [normalizePath('/home/kasir//Dokumen/./laporan/../'), '/home/kasir/Dokumen'],
      [normalizePath('/..'), '/'],
      [placeInFolder('/home/kasir/Dokumen', 'juni.csv'), '/home/kasir/Dokumen/juni.csv'],
      [placeInFolder('/', 'juni.csv'), '/juni.csv'],
      [placeInFolder('/home/kasir/Dokumen', 'arsip/../juni.csv'), '/home/kasir/Dokumen/juni.csv'],
      [placeInFolder('/home/kasir/Dokumen', '/srv/laporan/juni.csv'), '/srv/laporan/juni.csv'],
    ]
    for (const [got, want] of cases) expect(got).toBe(want)
    expect(splitDefaultPath('laporan-penjualan.csv')).toEqual({ folder: null, name: 'laporan-penjualan.csv' })
    expect(splitDefaultPath('/home/kasir/Pictures/logo.png')).toEqual({ folder: '/home/kasir/Pictures', name: 'logo.png' })
    expect(splitDefaultPath('/logo.png')).toEqual({ folder: '/', name: 'logo.png' })
    expect(splitDefaultPath(undefined)).toEqual({ folder: null, name: '' })
  })

  it('decides what confirming the typed text does', () => {
    const folder = '/home/kasir/Dokumen'
    const cases = [
      [{ folder, typed: ' juni.csv ' }, { path: '/home/kasir/Dokumen/juni.csv' }],
      [{ folder, typed: '/tmp/juni.csv' }, { path: '/tmp/juni.csv' }],
      [{ folder: null, typed: '/tmp/juni.csv' }, { path: '/tmp/juni.csv' }],
      [{ folder: null, typed: 'juni.csv' }, { error: NEEDS_FULL_PATH_MESSAGE }],
      [{ folder, typed: 'Arsip/' }, { open: '/home/kasir/Dokumen/Arsip' }],
      [{ folder, typed: '' }, { cancel: true }],
      [{ folder, typed: '', pickingFolder: true }, { path: folder }],
      [{ folder: null, typed: '', pickingFolder: true }, { cancel: true }],
      [
        { folder, typed: 'juni.csv', saving: true, existing: new Set(['juni.csv']) },
        { confirm: '/home/kasir/Dokumen/juni.csv', name: 'juni.csv' },
      ],
      [
        { folder, typed: 'juni.csv', saving: true, existing: ['juni.csv'], confirmed: '/home/kasir/Dokumen/juni.csv' },
        { path: '/home/kasir/Dokumen/juni.csv' },
      ],
      [{ folder, typed: '/tmp/juni.csv', saving: true, existing: ['juni.csv'] }, { path: '/tmp/juni.csv' }],
      [{ folder, typed: 'juni.csv', existing: ['juni.csv'] }, { path: '/home/kasir/Dokumen/juni.csv' }],
    ]
    for (const [input, want] of cases) expect(decideChoice(input), JSON.stringify(input)).toEqual(want)
  })
})

// A disk as the program lists it.
const DISK = {
  '/home/kasir/Dokumen': ['Arsip/', 'juni.csv'],
  '/home/kasir/Dokumen/Arsip': ['mei.csv'],
  '/home/kasir': ['Dokumen/'],
}

function fakeList(calls) {
  return async ({ path, filters, directory }) => {
    calls.push({ path, filters, directory })
    const folder = path ?? '/home/kasir/Dokumen'
    if (!DISK[folder]) throw `Folder ${folder} tidak ditemukan`
    const cut = folder.lastIndexOf('/')
    return {
      path: folder,
      parent: cut === 0 ? '/' : folder.slice(0, cut),
      entries: DISK[folder]
        .map(e => ({ name: e.replace(/\/$/, ''), folder: e.endsWith('/') }))
        .filter(e => e.folder || !directory),
      truncated: false,
    }
  }
}

function openDialog(kind, options, list) {
  const answer = askPathInPage(document, kind, options, list)
  const dialog = document.querySelector(`[data-orven-path-dialog="${kind}"]`)
  const q = sel => dialog.querySelector(sel)
  return {
    answer,
    dialog,
    input: q('input[name="path"]'),
    folder: () => q('[data-orven-path-folder]').textContent,
    message: () => q('[data-orven-path-message]').textContent,
    names: () => [...dialog.querySelectorAll('[data-orven-path-entry]')].map(b => b.textContent),
    entry: name => q(`[data-orven-path-entry][data-name="${name}"]`),
    submit: () => q('button[type="submit"]').click(),
    cancel: () => [...dialog.querySelectorAll('button')].find(b => b.textContent === 'Batal').click(),
  }
}

afterEach(() => {
  cancelPathDialogs()
  document.body.replaceChildren()
})

const press = (key, shiftKey = false) =>
  document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key, shiftKey, bubbles: true, cancelable: true }))

describe('the in-page path dialog', () => {
  it('proposes the name in the folder the program starts in and places it there', async () => {
    const calls = []
    const d = openDialog(
      'save',
      { title: 'Simpan laporan CSV', defaultPath: 'laporan.csv', filters: [{ name: 'CSV', extensions: ['csv'] }] },
      fakeList(calls),
    )
    await tick()
    expect(calls).toEqual([{ path: null, filters: [{ name: 'CSV', extensions: ['csv'] }], directory: false }])
    expect(d.dialog.textContent).toContain('Simpan laporan CSV')
    expect(d.dialog.textContent).toContain('Jenis berkas: CSV (*.csv)')
    expect(d.folder()).toBe('/home/kasir/Dokumen')
    expect(d.names()).toEqual(['Arsip/', 'juni.csv'])
    expect(d.input.value).toBe('laporan.csv')
    d.submit()
    await expect(d.answer).resolves.toBe('/home/kasir/Dokumen/laporan.csv')
    expect(document.querySelector('[data-orven-path-dialog]')).toBeNull()
  })

  it('goes into a folder and back up by clicking, and picks a file by clicking', async () => {
    const d = openDialog('open', { filters: [{ name: 'CSV', extensions: ['csv'] }] }, fakeList([]))
    await tick()
    d.entry('Arsip').click()
    await tick()
    expect(d.folder()).toBe('/home/kasir/Dokumen/Arsip')
    expect(d.names()).toEqual(['mei.csv'])
    d.dialog.querySelector('[data-orven-path-up]').click()
    await tick()
    expect(d.folder()).toBe('/home/kasir/Dokumen')
    d.entry('Arsip').click()
    await tick()
    d.entry('mei.csv').click()
    expect(d.input.value).toBe('mei.csv')
    d.submit()
    await expect(d.answer).resolves.toBe('/home/kasir/Dokumen/Arsip/mei.csv')
  })

  it('asks once before replacing a listed file', async () => {
    const d = openDialog('save', { defaultPath: 'juni.csv' }, fakeList([]))
    await tick()
    d.submit()
    await tick()
    expect(d.message()).toBe('Berkas juni.csv sudah ada. Tekan Simpan sekali lagi untuk menimpanya.')
    expect(document.querySelector('[data-orven-path-dialog]')).not.toBeNull()
    d.submit()
    await expect(d.answer).resolves.toBe('/home/kasir/Dokumen/juni.csv')
  })

  it('opens a full default path in its own folder, and the start folder when that is gone', async () => {
    const calls = []
    const there = openDialog('open', { defaultPath: '/home/kasir/Dokumen/Arsip/mei.csv' }, fakeList(calls))
    await tick()
    expect(there.folder()).toBe('/home/kasir/Dokumen/Arsip')
    expect(there.input.value).toBe('mei.csv')
    there.cancel()
    await expect(there.answer).resolves.toBeNull()

    calls.length = 0
    const gone = openDialog('save', { defaultPath: '/media/usb/laporan.csv' }, fakeList(calls))
    await tick()
    await tick()
    expect(calls.map(c => c.path)).toEqual(['/media/usb', null])
    expect(gone.folder()).toBe('/home/kasir/Dokumen')
    gone.submit()
    await expect(gone.answer).resolves.toBe('/home/kasir/Dokumen/laporan.csv')
  })

  it('shows a refused listing, still takes a full path and never answers a bare name', async () => {
    const refused = async () => {
      throw 'Aksi ini hanya untuk Admin'
    }
    const d = openDialog('save', { defaultPath: 'laporan.csv' }, refused)
    await tick()
    expect(d.message()).toBe('Aksi ini hanya untuk Admin')
    d.submit()
    await tick()
    expect(d.message()).toBe(NEEDS_FULL_PATH_MESSAGE)
    d.input.value = '/srv/laporan.csv'
    d.submit()
    await expect(d.answer).resolves.toBe('/srv/laporan.csv')
  })

  it('picks the folder shown for a folder dialog, and lists folders only', async () => {
    const calls = []
    const d = openDialog('open', { directory: true }, fakeList(calls))
    await tick()
    expect(d.dialog.textContent).toContain('Pilih folder')
    expect(calls[0].directory).toBe(true)
    expect(d.names()).toEqual(['Arsip/'])
    d.entry('Arsip').click()
    await tick()
    expect(d.message()).toBe(EMPTY_FOLDER_MESSAGE)
    d.submit()
    await expect(d.answer).resolves.toBe('/home/kasir/Dokumen/Arsip')
  })

  it('keeps the newest folder when an older listing answers late', async () => {
    const pending = []
    const list = args =>
      new Promise(resolve => pending.push(() => resolve({ path: args.path ?? '/awal', parent: '/', entries: [] })))
    const d = openDialog('save', { defaultPath: 'x.csv' }, list)
    d.input.value = '/baru/'
    d.submit()
    pending[1]()
    await tick()
    pending[0]()
    await tick()
    expect(d.folder()).toBe('/baru')
    expect(d.input.value).toBe('')
  })

  it('answers null when cancelled or left empty', async () => {
    const first = openDialog('open', {}, fakeList([]))
    first.cancel()
    await expect(first.answer).resolves.toBeNull()

    const second = openDialog('open', {}, fakeList([]))
    await tick()
    second.submit()
    await expect(second.answer).resolves.toBeNull()
  })
})

describe('the in-page path dialog as a dialog', () => {
  it('cancels on Escape, and keeps the key from the page behind', async () => {
    const seen = []
    const listen = ev => seen.push(ev.key)
    document.addEventListener('keydown', listen)
    const d = openDialog('save', { defaultPath: 'juni.csv' }, fakeList([]))
    await tick()
    expect(document.activeElement).toBe(d.input)
    press('Escape')
    await expect(d.answer).resolves.toBeNull()
    expect(document.querySelector('[data-orven-path-dialog]')).toBeNull()
    expect(seen).toEqual([])
    press('Escape')
    expect(seen).toEqual(['Escape'])
    document.removeEventListener('keydown', listen)
  })

  it('takes Tab from the last button to the first enabled one, Shift+Tab back, and from outside into the dialog', async () => {
    const outside = document.createElement('button')
    document.body.append(outside)
    const d = openDialog('save', { defaultPath: 'juni.csv' }, async () => ({ path: '/', parent: null, entries: [] }))
    await tick()
    const buttons = [...d.dialog.querySelectorAll('button')]
    const [up, ok] = [buttons[0], buttons.at(-1)]
    expect(up.disabled).toBe(true)
    ok.focus()
    press('Tab')
    expect(document.activeElement).toBe(d.input)
    press('Tab', true)
    expect(document.activeElement).toBe(ok)
    outside.focus()
    press('Tab')
    expect(document.activeElement).toBe(d.input)
    outside.focus()
    press('Tab', true)
    expect(document.activeElement).toBe(ok)
    d.cancel()
    await expect(d.answer).resolves.toBeNull()
  })

  it('is cancelled when the screen changes, and stays through a change of the query alone', async () => {
    const router = createAppRouter({
      history: createMemoryHistory(),
      readUser: () => ({ id: 1, name: 'Ani', username: 'ani', level: 1 }),
      guard: () => true,
      stub: defineComponent({ render: () => null }),
    })
    await router.push('/laporan/biaya')
    const d = openDialog('save', { defaultPath: 'biaya.csv' }, fakeList([]))
    await router.push('/laporan/biaya?halaman=2')
    expect(document.querySelector('[data-orven-path-dialog]')).not.toBeNull()
    await router.push('/laporan/penjualan')
    await expect(d.answer).resolves.toBeNull()
    expect(document.querySelector('[data-orven-path-dialog]')).toBeNull()
  })

  it('opens a folder from the list with the focus kept in the list, and never on the page', async () => {
    const d = openDialog('open', {}, fakeList([]))
    await tick()
    // A folder entry opens by its click (Enter on a button clicks it).
    d.entry('Arsip').focus()
    d.entry('Arsip').click()
    await tick()
    expect(d.folder()).toBe('/home/kasir/Dokumen/Arsip')
    expect(document.activeElement).toBe(d.entry('mei.csv'))
    d.dialog.querySelector('[data-orven-path-up]').focus()
    d.dialog.querySelector('[data-orven-path-up]').click()
    await tick()
    expect(document.activeElement).toBe(d.dialog.querySelector('[data-orven-path-up]'))
    d.cancel()
    await expect(d.answer).resolves.toBeNull()

    const folders = openDialog('open', { directory: true }, fakeList([]))
    await tick()
    folders.entry('Arsip').focus()
    folders.entry('Arsip').click()
    await tick()
    const list = folders.dialog.querySelector('[data-orven-path-entries]')
    expect(folders.message()).toBe(EMPTY_FOLDER_MESSAGE)
    expect(document.activeElement).toBe(list)
    // Tab from the list goes on in the dialog's order: past its (no) entries
    // to the path field, and Shift+Tab back before it to "Folder atas".
    const form = folders.dialog.querySelector('form')
    expect(nextInside(form, list, false)).toBe(folders.input)
    expect(nextInside(form, list, true)).toBe(folders.dialog.querySelector('[data-orven-path-up]'))
    folders.cancel()
    await expect(folders.answer).resolves.toBeNull()

    // "Folder atas" turned off at the top hands the focus to the list.
    const top = openDialog('open', {}, async ({ path }) => ({
      path: path ?? '/home',
      parent: path === '/' ? null : '/',
      entries: [{ name: path === '/' ? 'home' : 'kasir', folder: true }],
    }))
    await tick()
    const up = top.dialog.querySelector('[data-orven-path-up]')
    up.focus()
    up.click()
    await tick()
    expect(up.disabled).toBe(true)
    expect(document.activeElement).toBe(top.entry('home'))
    top.cancel()
    await expect(top.answer).resolves.toBeNull()
  })

  it('moves through the list by Up and Down and chooses a file by Enter, the focus back on the opener', async () => {
    const opener = document.createElement('button')
    document.body.append(opener)
    opener.focus()
    const d = openDialog('open', {}, fakeList([]))
    await tick()
    d.dialog.querySelector('[data-orven-path-entries]').focus()
    const moves = [
      ['ArrowDown', 'Arsip'],
      ['ArrowDown', 'juni.csv'],
      ['ArrowDown', 'juni.csv'],
      ['ArrowUp', 'Arsip'],
      ['ArrowUp', 'Arsip'],
      ['ArrowDown', 'juni.csv'],
    ]
    for (const [key, name] of moves) {
      press(key)
      expect(document.activeElement, key).toBe(d.entry(name))
    }
    press('Enter')
    await expect(d.answer).resolves.toBe('/home/kasir/Dokumen/juni.csv')
    expect(document.activeElement).toBe(opener)
  })

  it('asks once before replacing a file chosen by Enter, and replaces it on the second Enter', async () => {
    const d = openDialog('save', { defaultPath: 'laporan.csv' }, fakeList([]))
    await tick()
    d.entry('juni.csv').focus()
    press('Enter')
    await tick()
    expect(d.input.value).toBe('juni.csv')
    expect(d.message()).toBe('Berkas juni.csv sudah ada. Tekan Simpan sekali lagi untuk menimpanya.')
    expect(document.activeElement).toBe(d.entry('juni.csv'))
    press('Enter')
    await expect(d.answer).resolves.toBe('/home/kasir/Dokumen/juni.csv')
  })

  it('acts on keys pressed while a folder loads once it shows, as if it had shown at once', async () => {
    // Each listing answers only when the test lets it.
    const waiting = []
    const slow = args => new Promise(r => waiting.push(() => r(fakeList([])(args))))
    const answerListing = async () => {
      while (waiting.length === 0) await tick()
      waiting.shift()()
      await tick()
      await tick()
    }
    const d = openDialog('open', { defaultPath: '/home/kasir/Dokumen/x.csv' }, slow)
    await answerListing()
    const up = d.dialog.querySelector('[data-orven-path-up]')
    d.entry('Arsip').focus()
    // Each row's keys are pressed at once, before the folder the first opens shows.
    const steps = [
      // Enter opens Arsip; Down walks its entries.
      { keys: [['Enter'], ['ArrowDown']], folder: '/home/kasir/Dokumen/Arsip', want: () => d.entry('mei.csv') },
      // Shift+Tab from the first entry: "Folder atas".
      { keys: [['Enter'], ['Tab', true]], folder: '/home/kasir/Dokumen/Arsip', want: () => up, reopen: true },
      // "Folder atas", then Tab: the first entry of the folder above.
      { keys: [['Enter'], ['Tab']], folder: '/home/kasir/Dokumen', want: () => d.entry('Arsip') },
    ]
    for (const { keys, folder, want, reopen } of steps) {
      if (reopen) {
        up.focus()
        press('Enter')
        await answerListing()
        d.entry('Arsip').focus()
      }
      for (const [key, shift] of keys) press(key, shift)
      await answerListing()
      expect(d.folder(), keys.join(' ')).toBe(folder)
      expect(document.activeElement, keys.join(' ')).toBe(want())
    }
    // Enter on a file of a folder still loading chooses it once it shows.
    up.focus()
    press('Enter')
    await answerListing()
    d.entry('Dokumen').focus()
    press('Enter')
    press('ArrowDown')
    press('Enter')
    await answerListing()
    await expect(d.answer).resolves.toBe('/home/kasir/Dokumen/juni.csv')
  })

  it('draws an edge around the path field', () => {
    const d = openDialog('open', {}, fakeList([]))
    expect(d.input.style.border).toMatch(/^1px solid/)
    d.cancel()
  })
})
