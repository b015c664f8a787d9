// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { ref } from 'vue'
import { invoke, open as openDialog, relaunch } from '@/shell/bridge'
import { useToast } from '@/shell/notifications'
import { answerCommands, callsOf } from '@/testing/fakeProgram'
import { buttonByText, mountWithVuetify, typeInto } from '@/testing/mountWithVuetify'
import BackupScreen from './BackupScreen.vue'
import { pageControl } from './backupPage'

vi.mock('@/shell/bridge', () => ({ invoke: vi.fn(), open: vi.fn(), relaunch: vi.fn(() => new Promise(() => {})) }))
const auth = { isAdmin: ref(true), userId: ref(5), logout: vi.fn() }
vi.mock('@/shell/session', () => ({ actorId: () => auth.userId.value, useAuth: () => auth }))

const STATUS = { last_backup_at: '2026-12-01 08:00:00', days_since: 13, backup_count: 1234, retensi: 14, stale: true }
const FRESH = { last_backup_at: '2026-12-14 08:00:00', days_since: 0, backup_count: 3, retensi: 14, stale: false }
const SECURITY = {
  password_set: false,
  secondary_dir: null,
  secondary_last_ok: null,
  secondary_last_at: null,
  secondary_last_info: null,
  retensi: 14,
  auto_media_max_mb: 100,
}
const PACKAGE = {
  name: 'orven-backup-20261214-090000.orvenbak',
  path: '/data/backups/orven-backup-20261214-090000.orvenbak',
  size_bytes: 1572864,
  modified: '2026-12-14 09:00:00',
  kind: 'manual',
  salinan_kedua: null,
  encrypted: true,
}
const PLAIN = {
  name: 'pre-reset-20261201-080000.db',
  path: '/data/backups/pre-reset-20261201-080000.db',
  size_bytes: 20480,
  modified: '2026-12-01 08:00:00',
  kind: 'pre-reset',
  salinan_kedua: null,
  encrypted: false,
}
const PATHS = { db_path: '/data/pos.db', backup_dir: '/data/backups', media_dir: '/data/media', logs_dir: '/state/logs' }
const INSPECTION = {
  schema_version: 10,
  counts: [
    ['users', 2],
    ['data_produk', 1250],
    ['member', 0],
    ['supplier', 3],
    ['penjualan', 40210],
    ['pembelian', 7],
    ['foto_produk', 12],
  ],
}

let answers
let wrapper
beforeEach(() => {
  vi.clearAllMocks()
  auth.userId.value = 5
  answers = {
    db_backup_status: STATUS,
    db_list_backups: [PACKAGE, PLAIN],
    db_backup_security: SECURITY,
    db_get_data_paths: PATHS,
    db_backup_now: PLAIN,
    db_backup_pack: PACKAGE,
    db_delete_backup: null,
    db_integrity_check: ['ok'],
    db_inspect_backup: INSPECTION,
    db_restore_backup: '/data/backups/pre-restore-20261214-100000.db',
    db_backup_set_password: null,
    db_backup_clear_password: null,
    db_backup_set_secondary: null,
    db_factory_reset: '/data/backups/pre-reset-20261214-100000.db',
    open_data_folder: null,
  }
  answerCommands(invoke, answers)
})
afterEach(() => {
  vi.useRealTimers()
  wrapper?.unmount()
  document.body.innerHTML = ''
})

const calls = name => callsOf(invoke, name)
const toast = () => useToast().state
const text = selector => document.querySelector(selector)?.textContent.replace(/\s+/g, ' ').trim() ?? null
const switchInput = name => document.querySelector(`[data-test="backup-${name}"] input`)

async function open() {
  wrapper = mountWithVuetify(BackupScreen)
  await flushPromises()
}

async function flip(name) {
  switchInput(name).click()
  await flushPromises()
}

async function press(label) {
  buttonByText(label).click()
  await flushPromises()
}

async function showTab(title) {
  ;[...document.querySelectorAll('.v-tab')].find(t => t.textContent.trim() === title).click()
  await flushPromises()
}

describe('backup page overview', () => {
  it('loads status, list, security and paths once and shows the tabs in order', async () => {
    await open()
    for (const name of ['db_backup_status', 'db_list_backups', 'db_backup_security', 'db_get_data_paths']) expect(calls(name)).toEqual([{}])
    expect([...document.querySelectorAll('.v-tab')].map(t => t.textContent.trim())).toEqual([
      'Backup & Restore',
      'Impor Data Lama',
      'CSV',
      'Lokasi & Reset',
    ])
    expect(text('[data-test="backup-page"]')).toContain('Cadangan, pemulihan, impor data lama, dan CSV. Hanya Admin.')
  })

  it.each([
    [STATUS, 'Backup terakhir 13 hari lalu (2026-12-01 08:00:00). Buat backup baru.'],
    [
      { last_backup_at: null, days_since: null, backup_count: 0, retensi: 14, stale: true },
      'Belum pernah ada backup. Segera buat backup — tanpa server, data hanya ada di PC ini.',
    ],
    [FRESH, null],
  ])('shows the stale banner for %o', async (status, banner) => {
    answers.db_backup_status = status
    await open()
    expect(text('[data-test="backup-stale"]')).toBe(banner)
  })

  it('shows the status chips with grouped counts and the rows with their chips and sizes', async () => {
    await open()
    const chips = [...document.querySelectorAll('[data-test="backup-chips"] .v-chip')]
    expect(chips.map(c => c.textContent.trim())).toEqual(['Terakhir: 2026-12-01 08:00:00', '1.234 backup otomatis/manual', 'Retensi 14 file'])
    expect(chips[0].className).toContain('text-warning')
    const rows = [...document.querySelectorAll('[data-test="backup-row"]')].map(r =>
      [...r.querySelectorAll('td')].slice(0, 4).map(td => [...td.children].map(c => c.textContent.trim()).join(' | ') || td.textContent),
    )
    expect(rows).toEqual([
      ['orven-backup-20261214-090000.orvenbak | + foto | terenkripsi', 'manual', '1.5 MB', '2026-12-14 09:00:00'],
      ['pre-reset-20261201-080000.db', 'pre-reset', '20 KB', '2026-12-01 08:00:00'],
    ])
  })

  it('keeps the shown overview and says why when one of the three loads fails', async () => {
    await open()
    answers.db_backup_security = new Error('database is locked')
    answers.db_list_backups = []
    answers.db_backup_now = PLAIN
    await flip('protect')
    await flip('with-media')
    await press('Backup Sekarang')
    expect(calls('db_list_backups')).toHaveLength(2)
    expect(toast().text).toBe('database is locked')
    expect(document.querySelectorAll('[data-test="backup-row"]')).toHaveLength(2)
  })

  it('says so when the backup folder holds nothing', async () => {
    answers.db_list_backups = []
    await open()
    expect(text('[data-test="backup-list-empty"]')).toBe('Belum ada file backup.')
  })
})

describe('making a backup', () => {
  const SAVED = { ...SECURITY, password_set: true }
  it.each([
    {
      why: 'a saved password without photos still makes a package',
      security: SAVED,
      flips: ['with-media'],
      command: 'db_backup_pack',
      args: { actorId: 5, destDir: null, withMedia: false, password: null, useSavedPassword: true },
    },
    {
      why: 'a typed password seals the package with the photos',
      security: SECURITY,
      typed: ['rahasia-12', 'rahasia-12'],
      command: 'db_backup_pack',
      args: { actorId: 5, destDir: null, withMedia: true, password: 'rahasia-12', useSavedPassword: false },
    },
    {
      why: 'no password with photos is a plain package',
      security: SAVED,
      flips: ['protect'],
      command: 'db_backup_pack',
      args: { actorId: 5, destDir: null, withMedia: true, password: null, useSavedPassword: false },
    },
    {
      why: 'no password and no photos is a database snapshot',
      security: SECURITY,
      flips: ['protect', 'with-media'],
      command: 'db_backup_now',
      args: { actorId: 5, destDir: null },
    },
  ])('$why', async ({ security, flips = [], typed, command, args }) => {
    answers.db_backup_security = security
    await open()
    for (const name of flips) await flip(name)
    if (typed) {
      await typeInto('Kata sandi backup (min. 8 karakter)', typed[0])
      await typeInto('Ulangi kata sandi', typed[1])
    }
    await press('Backup Sekarang')
    expect(calls(command)).toEqual([args])
    expect(calls(command === 'db_backup_now' ? 'db_backup_pack' : 'db_backup_now')).toEqual([])
  })

  it('labels the protect switch by whether a password is saved and hides the one-off fields then', async () => {
    answers.db_backup_security = { ...SECURITY, password_set: true }
    await open()
    expect(text('[data-test="backup-protect"]')).toBe('Lindungi dengan kata sandi backup (tersimpan)')
    expect(document.body.textContent).not.toContain('Kata sandi backup (min. 8 karakter)')
    await flip('protect')
    expect(document.body.textContent).toContain('Backup tanpa kata sandi bisa dibaca siapa saja yang memegang filenya (flashdisk hilang, laptop dipinjam).')
  })

  it.each([
    ['1234567', '1234567', 'Kata sandi backup minimal 8 karakter'],
    ['rahasia-12', 'rahasia-13', 'Konfirmasi kata sandi tidak sama'],
  ])('refuses the one-off password %s / %s before any command', async (password, repeat, message) => {
    await open()
    await typeInto('Kata sandi backup (min. 8 karakter)', password)
    await typeInto('Ulangi kata sandi', repeat)
    invoke.mockClear()
    await press('Backup Sekarang')
    expect(invoke).not.toHaveBeenCalled()
    expect(toast().text).toBe(message)
    expect(toast().color).toBe('error')
  })

  it.each([
    [null, 'Backup dibuat: orven-backup-20261214-090000.orvenbak (1.5 MB) 🔒'],
    ['Tersalin ke /mnt/usb/orven-backup-20261214-090000.orvenbak', 'Backup dibuat: orven-backup-20261214-090000.orvenbak (1.5 MB) 🔒 — salinan kedua tersimpan'],
    ['GAGAL: Gagal menyalin ke /mnt/usb: No space left on device', 'Backup dibuat: orven-backup-20261214-090000.orvenbak (1.5 MB) 🔒 — Salinan kedua GAGAL: Gagal menyalin ke /mnt/usb: No space left on device'],
  ])('tells the second copy %s in the note, empties the fields and reloads', async (salinan, note) => {
    answers.db_backup_pack = { ...PACKAGE, salinan_kedua: salinan }
    await open()
    await typeInto('Kata sandi backup (min. 8 karakter)', 'rahasia-12')
    await typeInto('Ulangi kata sandi', 'rahasia-12')
    await press('Backup Sekarang')
    expect(toast().text).toBe(note)
    expect(toast().timeout).toBe(7000)
    expect(calls('db_list_backups')).toHaveLength(2)
    expect(calls('db_backup_status')).toHaveLength(2)
    await press('Backup Sekarang')
    expect(toast().text).toBe('Kata sandi backup minimal 8 karakter')
  })

  it('backs up into a chosen folder, and a cancelled folder dialog does nothing', async () => {
    await open()
    await flip('protect')
    await flip('with-media')
    openDialog.mockResolvedValueOnce(null)
    await press('Backup ke Folder Lain...')
    expect(calls('db_backup_now')).toEqual([])

    answers.db_backup_now = { ...PLAIN, path: '/media/usb/orven-backup-20261214-100000.db', name: 'orven-backup-20261214-100000.db' }
    openDialog.mockResolvedValueOnce('/media/usb')
    await press('Backup ke Folder Lain...')
    expect(openDialog).toHaveBeenLastCalledWith({ directory: true, multiple: false, title: 'Pilih folder tujuan backup (mis. flashdisk)' })
    expect(calls('db_backup_now')).toEqual([{ actorId: 5, destDir: '/media/usb' }])
    expect(toast().text).toBe('Backup disimpan di /media/usb/orven-backup-20261214-100000.db')
    expect(toast().timeout).toBe(3500)
  })

  it('shows a refused backup as it is and leaves the list as it was', async () => {
    answers.db_backup_now = new Error('Aksi ini hanya untuk Admin')
    await open()
    await flip('protect')
    await flip('with-media')
    await press('Backup Sekarang')
    expect(toast().text).toBe('Aksi ini hanya untuk Admin')
    expect(calls('db_list_backups')).toHaveLength(1)
  })
})

describe('integrity check', () => {
  it.each([
    [['ok'], 'success', 'Database sehat (integrity_check: ok)', null],
    [['ok', 'x'], 'error', 'Ditemukan masalah pada database — lihat detail di bawah', ['ok', 'x']],
  ])('answers %o', async (reply, color, message, box) => {
    answers.db_integrity_check = reply
    await open()
    await press('Cek Integritas')
    expect(toast().color).toBe(color)
    expect(toast().text).toBe(message)
    const lines = document.querySelector('[data-test="backup-integrity-problems"]')
    expect(lines ? [...lines.querySelectorAll('[data-test="backup-integrity-line"]')].map(d => d.textContent) : null).toEqual(box)
  })

  it('lists only the first 20 lines of a long report', async () => {
    answers.db_integrity_check = Array.from({ length: 25 }, (_, i) => `row ${i + 1} missing from index`)
    await open()
    await press('Cek Integritas')
    const lines = [...document.querySelectorAll('[data-test="backup-integrity-line"]')].map(d => d.textContent)
    expect(lines).toHaveLength(20)
    expect(lines.at(-1)).toBe('row 20 missing from index')
  })
})

describe('restoring', () => {
  const PATH = '/media/usb/orven-backup-20261201-080000.orvenbak'
  const promptInput = () => document.querySelector('[data-test="backup-password-input"] input')

  async function typePassword(value) {
    promptInput().value = value
    promptInput().dispatchEvent(new Event('input'))
    await flushPromises()
  }

  it('asks for the password until it opens the package, then restores with it, signs out and restarts', async () => {
    vi.useFakeTimers()
    const tried = []
    answers.db_inspect_backup = ({ password }) => {
      tried.push(password)
      if (password === null) throw 'Backup ini dienkripsi (PERLU_KATA_SANDI)'
      if (password !== 'benar-sekali') throw 'Kata sandi salah, atau berkas backup rusak'
      return INSPECTION
    }
    await open()
    openDialog.mockResolvedValueOnce(PATH)
    await press('Pulihkan dari File...')
    expect(openDialog).toHaveBeenLastCalledWith({
      multiple: false,
      directory: false,
      title: 'Pilih file backup',
      filters: [{ name: 'Backup ORVEN POS (.orvenbak / .db)', extensions: ['orvenbak', 'db'] }],
    })
    expect(text('[data-test="backup-password-prompt"]')).toContain('Backup ini dienkripsi. Masukkan kata sandi backup.')
    expect(buttonByText('Buka').disabled).toBe(true)

    await typePassword('salah-sandi')
    await press('Buka')
    expect(text('[data-test="backup-password-prompt"]')).toContain('Kata sandi salah. Coba lagi.')
    expect(promptInput().value).toBe('')

    await typePassword('benar-sekali')
    promptInput().dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }))
    await flushPromises()
    expect(tried).toEqual([null, 'salah-sandi', 'benar-sekali'])
    expect(calls('db_inspect_backup')).toEqual([
      { path: PATH, password: null },
      { path: PATH, password: 'salah-sandi' },
      { path: PATH, password: 'benar-sekali' },
    ])
    expect(text('[data-test="backup-confirm"]')).toContain(
      'Data saat ini akan DIGANTI dengan isi backup (Pengguna: 2 · Produk: 1.250 · Member: 0 · Supplier: 3 · Penjualan: 40.210 · Pembelian: 7 · Foto produk: 12). Salinan data sekarang dibuat otomatis (pre-restore). Aplikasi akan dimulai ulang dan Anda perlu login lagi.',
    )
    expect(calls('db_restore_backup')).toEqual([])

    await press('Ya, pulihkan')
    expect(calls('db_restore_backup')).toEqual([{ actorId: 5, path: PATH, password: 'benar-sekali' }])
    expect(auth.logout).toHaveBeenCalledTimes(1)
    expect(toast().text).toBe('Restore selesai — memulai ulang aplikasi...')
    await vi.advanceTimersByTimeAsync(899)
    expect(relaunch).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(1)
    expect(relaunch.mock.calls).toEqual([['app_restart']])
  })

  it('ends silently when the prompt or the confirmation is cancelled', async () => {
    answers.db_inspect_backup = ({ password }) => {
      if (password === null) throw 'PERLU_KATA_SANDI'
      return INSPECTION
    }
    await open()
    document.querySelectorAll('[data-test="backup-row-restore"]')[0].click()
    await flushPromises()
    await press('Batal')
    expect(calls('db_inspect_backup')).toEqual([{ path: PACKAGE.path, password: null }])
    expect(toast().text).not.toBe('PERLU_KATA_SANDI')

    answers.db_inspect_backup = INSPECTION
    document.querySelectorAll('[data-test="backup-row-restore"]')[1].click()
    await flushPromises()
    await press('Batal')
    expect(calls('db_restore_backup')).toEqual([])
    expect(auth.logout).not.toHaveBeenCalled()
  })

  it('shows another inspection or restore failure and stays signed in', async () => {
    answers.db_inspect_backup = new Error('File ini bukan database SQLite — bukan file backup ORVEN POS')
    await open()
    document.querySelectorAll('[data-test="backup-row-restore"]')[1].click()
    await flushPromises()
    expect(toast().text).toBe('File ini bukan database SQLite — bukan file backup ORVEN POS')
    expect(document.querySelector('[data-test="backup-password-prompt"]')).toBeNull()

    answers.db_inspect_backup = INSPECTION
    answers.db_restore_backup = new Error('File yang dipilih adalah database yang sedang aktif')
    document.querySelectorAll('[data-test="backup-row-restore"]')[1].click()
    await flushPromises()
    await press('Ya, pulihkan')
    expect(calls('db_restore_backup')).toEqual([{ actorId: 5, path: PLAIN.path, password: null }])
    expect(toast().text).toBe('File yang dipilih adalah database yang sedang aktif')
    expect(auth.logout).not.toHaveBeenCalled()
  })
})

describe('the wait while a backup is inspected', () => {
  // A large shop's package takes many seconds to open and check: the row
  // pressed shows it, and neither another row nor the file button (held, its
  // spinner kept for a file it picked) starts a second one meanwhile.
  it('spins on the row being inspected until the confirmation, the other rows held', async () => {
    let finish
    answers.db_inspect_backup = () => new Promise(resolve => (finish = resolve))
    await open()
    const rows = () => [...document.querySelectorAll('[data-test="backup-row-restore"]')]
    const loading = button => button.classList.contains('v-btn--loading')
    rows()[1].click()
    await flushPromises()
    expect(rows().map(loading)).toEqual([false, true])
    expect(rows()[0].disabled).toBe(true)
    expect(loading(buttonByText('Pulihkan dari File...'))).toBe(false)
    expect(buttonByText('Pulihkan dari File...').disabled).toBe(true)
    rows()[0].click()
    await flushPromises()
    expect(calls('db_inspect_backup')).toEqual([{ path: PLAIN.path, password: null }])

    finish(INSPECTION)
    await flushPromises()
    expect(text('[data-test="backup-confirm"]')).toContain('Pulihkan dari backup ini?')
    await press('Batal')
    expect(rows().map(loading)).toEqual([false, false])
    expect(rows().map(b => b.disabled)).toEqual([false, false])
  })
})

describe('deleting a backup', () => {
  it('asks first, deletes by name and reloads the list', async () => {
    await open()
    document.querySelectorAll('[data-test="backup-row-delete"]')[1].click()
    await flushPromises()
    expect(text('[data-test="backup-confirm"]')).toContain('Hapus file backup?')
    expect(text('[data-test="backup-confirm"]')).toContain('pre-reset-20261201-080000.db akan dihapus permanen.')
    answers.db_list_backups = [PACKAGE]
    await press('Hapus')
    expect(calls('db_delete_backup')).toEqual([{ actorId: 5, name: 'pre-reset-20261201-080000.db' }])
    expect(toast().text).toBe('Backup dihapus')
    expect(document.querySelectorAll('[data-test="backup-row"]')).toHaveLength(1)
  })
})

describe('backup security', () => {
  it('saves a new password with both fields as typed and empties them', async () => {
    await open()
    const saveButton = () => document.querySelector('[data-test="backup-security"]').querySelectorAll('button')[0]
    expect(saveButton().textContent.trim()).toBe('Simpan')
    expect(saveButton().disabled).toBe(true)
    await typeInto('Kata sandi (min. 8 karakter)', ' sandi baru ')
    const repeat = document.querySelector('[data-test="backup-security"]').querySelectorAll('input')[1]
    repeat.value = ' sandi baru '
    repeat.dispatchEvent(new Event('input'))
    await flushPromises()
    answers.db_backup_security = { ...SECURITY, password_set: true }
    saveButton().click()
    await flushPromises()
    expect(calls('db_backup_set_password')).toEqual([{ actorId: 5, password: ' sandi baru ', confirm: ' sandi baru ' }])
    expect(toast().text).toBe('Kata sandi backup disimpan. Backup otomatis berikutnya akan dienkripsi.')
    expect(saveButton().textContent.trim()).toBe('Ganti')
    expect(document.querySelector('[data-test="backup-security"]').querySelectorAll('input')[0].value).toBe('')
  })

  it('clears the saved password only after the confirmation', async () => {
    answers.db_backup_security = { ...SECURITY, password_set: true }
    await open()
    await press('Hapus')
    expect(text('[data-test="backup-confirm"]')).toContain('Hapus kata sandi backup?')
    await press('Hapus kata sandi')
    expect(calls('db_backup_clear_password')).toEqual([{ actorId: 5 }])
    expect(toast().text).toBe('Kata sandi backup dihapus')
  })

  it('sets and switches off the second copy', async () => {
    await open()
    openDialog.mockResolvedValueOnce('/mnt/usb/cadangan')
    await press('Pilih folder...')
    expect(openDialog).toHaveBeenLastCalledWith({
      directory: true,
      multiple: false,
      title: 'Pilih folder salinan kedua (mis. flashdisk atau folder OneDrive/Google Drive)',
    })
    expect(calls('db_backup_set_secondary')).toEqual([{ actorId: 5, dir: '/mnt/usb/cadangan' }])
    expect(toast().text).toBe('Folder salinan kedua diatur')

    wrapper.unmount()
    answers.db_backup_security = { ...SECURITY, secondary_dir: '/mnt/usb/cadangan' }
    await open()
    await press('Matikan')
    expect(calls('db_backup_set_secondary')[1]).toEqual({ actorId: 5, dir: null })
    expect(toast().text).toBe('Salinan kedua dimatikan')
  })

  it.each([
    [{ secondary_last_ok: null }, 'Belum ada backup yang disalin; akan terjadi pada backup berikutnya.'],
    [
      { secondary_last_ok: true, secondary_last_at: '2026-12-14 09:00:01', secondary_last_info: 'orven-backup-x.db' },
      'Salinan kedua terakhir berhasil: 2026-12-14 09:00:01 (orven-backup-x.db)',
    ],
    [
      { secondary_last_ok: false, secondary_last_at: '2026-12-14 09:00:01', secondary_last_info: 'a|b' },
      'Salinan kedua terakhir GAGAL (2026-12-14 09:00:01): a|b. Periksa apakah flashdisk/folder tersambung dan masih punya ruang.',
    ],
  ])('tells the last second copy %o', async (outcome, line) => {
    answers.db_backup_security = { ...SECURITY, secondary_dir: '/mnt/usb', ...outcome }
    await open()
    expect(text('[data-test="backup-secondary-outcome"]')).toBe(line)
  })
})

describe('data folders and reset', () => {
  it('lists the four folders and opens each by its name', async () => {
    await open()
    await showTab('Lokasi & Reset')
    const lines = [...document.querySelectorAll('[data-test="backup-path-line"]')]
    expect(lines.map(l => [...l.children].map(c => c.textContent.trim()))).toEqual([
      ['Database', '/data/pos.db', 'Buka'],
      ['Folder backup', '/data/backups', 'Buka'],
      ['Foto produk (media)', '/data/media', 'Buka'],
      ['Log', '/state/logs', 'Buka'],
    ])
    lines[3].querySelector('button').click()
    await flushPromises()
    expect(calls('open_data_folder')).toEqual([{ which: 'logs' }])
  })

  it('leaves out the folder lines when the paths cannot be read', async () => {
    answers.db_get_data_paths = new Error('x')
    await open()
    await showTab('Lokasi & Reset')
    expect(document.querySelectorAll('[data-test="backup-path-line"]')).toHaveLength(0)
    expect(toast().text).not.toBe('x')
  })

  it('enables the reset only for the typed RESET, then signs out and reloads', async () => {
    vi.useFakeTimers()
    const reload = vi.spyOn(pageControl, 'reload').mockImplementation(() => {})
    await open()
    await showTab('Lokasi & Reset')
    await press('Reset Semua Data...')
    const yes = () => document.querySelector('[data-test="backup-confirm-yes"]')
    expect(yes().textContent.trim()).toBe('Reset sekarang')
    for (const [typed, enabled] of [
      ['', false],
      ['reset', false],
      ['RESET!', false],
      [' RESET ', true],
    ]) {
      await typeInto('Ketik RESET', typed)
      expect(yes().disabled).toBe(!enabled)
    }
    yes().click()
    await flushPromises()
    expect(calls('db_factory_reset')).toEqual([{ actorId: 5, confirmText: 'RESET' }])
    expect(auth.logout).toHaveBeenCalledTimes(1)
    expect(toast().text).toBe('Data dikosongkan. Salinan sebelum reset: /data/backups/pre-reset-20261214-100000.db')
    expect(toast().timeout).toBe(8000)
    await vi.advanceTimersByTimeAsync(1499)
    expect(reload).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(1)
    expect(reload).toHaveBeenCalledTimes(1)
  })

  it('stays signed in when the reset is refused', async () => {
    answers.db_factory_reset = new Error('Aksi ini hanya untuk Admin')
    await open()
    await showTab('Lokasi & Reset')
    await press('Reset Semua Data...')
    await typeInto('Ketik RESET', 'RESET')
    document.querySelector('[data-test="backup-confirm-yes"]').click()
    await flushPromises()
    expect(toast().text).toBe('Aksi ini hanya untuk Admin')
    expect(auth.logout).not.toHaveBeenCalled()
  })
})
