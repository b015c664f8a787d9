// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { ref } from 'vue'
import { invoke, open as openDialog, relaunch, save as saveDialog } from '@/shell/bridge'
import { useToast } from '@/shell/notifications'
import { answerCommands, callsOf } from '@/testing/fakeProgram'
import { buttonByText, mountWithVuetify, typeInto } from '@/testing/mountWithVuetify'
import BackupScreen from './BackupScreen.vue'
import { exportDates, exportFileName } from './dataImport'

vi.mock('@/shell/bridge', () => ({ invoke: vi.fn(), open: vi.fn(), save: vi.fn(), relaunch: vi.fn(() => new Promise(() => {})) }))
const auth = { isAdmin: ref(true), userId: ref(5), logout: vi.fn() }
vi.mock('@/shell/session', () => ({ actorId: () => auth.userId.value, useAuth: () => auth }))

const LEGACY_PREVIEW = {
  schema_version: 7,
  tables: [
    { table: 'users', rows: 2 },
    { table: 'data_produk', rows: 1250 },
  ],
  total_rows: 1252,
  target_has_data: true,
  source_has_users: true,
}
const LEGACY_REPORT = {
  tables: [
    { table: 'users', source_rows: 2, imported: 2, dropped_columns: [] },
    { table: 'data_produk', source_rows: 1250, imported: 1249, dropped_columns: ['slug', 'deleted_at'] },
  ],
  missing_tables: ['promo', 'hadiah'],
  warnings: ['Satu produk dilewati', 'Stok dihitung ulang'],
  has_active_admin: true,
  pre_import_backup: '/data/backups/pre-import-20261214-100000.db',
}
const FOTO = { matched: 12, already_present: 3, missing: 4 }
const PREVIEW = {
  delimiter: ';',
  headers: ['nama_kategori', 'urutan', 'warna'],
  total_rows: 1500,
  sample: [
    ['Minuman', '1', 'biru'],
    ['Makanan', '2', 'merah'],
  ],
  missing_columns: [],
  unknown_columns: ['warna'],
}
const REPORT_OK = {
  entity: 'kategori',
  total_rows: 1500,
  created: 1400,
  updated: 0,
  skipped: 100,
  kategori_dibuat: 0,
  satuan_dibuat: 0,
  error_count: 0,
  errors: [],
  applied: true,
  pre_import_backup: '/data/backups/pre-import-20261214-110000.db',
}
const manyErrors = (count, listed) => ({
  ...REPORT_OK,
  created: 0,
  skipped: 0,
  error_count: count,
  errors: Array.from({ length: listed }, (_, i) => ({ line: i + 2, message: `Nama kosong di baris ${i + 2}` })),
  applied: false,
  pre_import_backup: null,
})

let answers
let wrapper
beforeEach(() => {
  vi.clearAllMocks()
  auth.userId.value = 5
  answers = {
    db_backup_status: { last_backup_at: null, days_since: null, backup_count: 0, retensi: 14, stale: false },
    db_list_backups: [],
    db_backup_security: { password_set: false, secondary_dir: null, secondary_last_ok: null, auto_media_max_mb: 100 },
    db_get_data_paths: { db_path: '/data/pos.db', backup_dir: '/data/backups', media_dir: '/data/media', logs_dir: '/state/logs' },
    db_import_legacy_preview: LEGACY_PREVIEW,
    db_import_legacy_db: LEGACY_REPORT,
    db_import_foto_produk: FOTO,
    db_csv_template: null,
    db_csv_preview: PREVIEW,
    db_csv_import: REPORT_OK,
    db_csv_export: args => ({ rows: 1234, path: args.path }),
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
const texts = selector => [...document.querySelectorAll(selector)].map(e => e.textContent.replace(/\s+/g, ' ').trim())
const button = name => document.querySelector(`[data-test="${name}"]`)

async function openTab(title) {
  wrapper = mountWithVuetify(BackupScreen)
  await flushPromises()
  ;[...document.querySelectorAll('.v-tab')].find(t => t.textContent.trim() === title).click()
  await flushPromises()
}

async function press(name) {
  button(name).click()
  await flushPromises()
}

// The select of one card, answered as if the user picked `value` from its menu.
async function choose(dataTest, value) {
  const select = wrapper.findAllComponents({ name: 'VSelect' }).find(c => c.attributes('data-test') === dataTest)
  select.vm.$emit('update:modelValue', value)
  await flushPromises()
}

describe('old-data import tab', () => {
  it('previews the picked file, asks for IMPOR on a filled app, imports and restarts signed out', async () => {
    openDialog.mockResolvedValue('/home/toko/pos.db')
    await openTab('Impor Data Lama')
    expect(text('[data-test="legacy-card"]')).toContain(
      'Lokasi umum: %APPDATA%\\com.orven.pos\\pos.db. File asli tidak diubah (dibaca dari salinan sementara).',
    )
    await press('legacy-pick')
    expect(openDialog.mock.calls).toEqual([
      [{ multiple: false, directory: false, title: 'Pilih pos.db dari edisi online', filters: [{ name: 'Database SQLite', extensions: ['db', 'sqlite', 'sqlite3'] }] }],
    ])
    expect(calls('db_import_legacy_preview')).toEqual([{ path: '/home/toko/pos.db' }])
    expect(text('[data-test="legacy-summary"]')).toBe('/home/toko/pos.db · skema v7 · 1.252 baris')
    expect(texts('[data-test="legacy-table-chip"]')).toEqual(['users: 2', 'data_produk: 1.250'])
    expect(text('[data-test="legacy-has-data"]')).toBe(
      'Aplikasi ini sudah berisi data — impor akan menimpa semuanya (backup pre-import otomatis).',
    )
    expect(document.querySelector('[data-test="legacy-has-data"] strong').textContent).toBe('menimpa')
    expect(button('legacy-no-users')).toBeNull()

    await press('legacy-run')
    expect(text('[data-test="backup-confirm"] .v-card-title')).toBe('Impor data lama?')
    expect(text('[data-test="backup-confirm"] p')).toBe(
      'Aplikasi ini SUDAH berisi data. Semua data bisnis & user saat ini akan DITIMPA oleh isi file yang dipilih (backup pre-import dibuat otomatis). Ketik IMPOR untuk melanjutkan.',
    )
    const yes = button('backup-confirm-yes')
    expect(yes.textContent.trim()).toBe('Impor')
    for (const [typed, enabled] of [
      ['', false],
      ['impor', false],
      ['IMPOR!', false],
      ['  IMPOR ', true],
    ]) {
      await typeInto('Ketik IMPOR', typed)
      expect(yes.disabled).toBe(!enabled)
    }
    yes.click()
    await flushPromises()
    expect(calls('db_import_legacy_db')).toEqual([{ actorId: 5, path: '/home/toko/pos.db' }])
    expect(toast().text).toBe('Impor selesai — mulai ulang aplikasi untuk memuat data baru')

    expect(text('[data-test="legacy-report"] .v-alert')).toBe(
      'Impor selesai. Salinan sebelum impor: /data/backups/pre-import-20261214-100000.db',
    )
    expect(texts('[data-test="legacy-warning"]')).toEqual(['Satu produk dilewati', 'Stok dihitung ulang'])
    expect(texts('[data-test="legacy-report-table"] th')).toEqual(['Tabel', 'Sumber', 'Diimpor', 'Kolom dibuang'])
    expect(
      [...document.querySelectorAll('[data-test="legacy-report-row"]')].map(r => [...r.querySelectorAll('td')].map(td => td.textContent.trim())),
    ).toEqual([
      ['users', '2', '2', ''],
      ['data_produk', '1.250', '1.249', 'slug, deleted_at'],
    ])
    expect(text('[data-test="legacy-missing"]')).toBe('Tabel tidak ada di sumber: promo, hadiah')
    expect(button('legacy-run').disabled).toBe(true)

    expect(relaunch).not.toHaveBeenCalled()
    await press('legacy-restart')
    expect(auth.logout).toHaveBeenCalledTimes(1)
    expect(relaunch.mock.calls).toEqual([['app_restart']])
  })

  it('imports into an empty app without typing, and a new file clears the report', async () => {
    answers.db_import_legacy_preview = { ...LEGACY_PREVIEW, target_has_data: false, source_has_users: false }
    answers.db_import_legacy_db = { ...LEGACY_REPORT, pre_import_backup: null, warnings: [], missing_tables: [] }
    openDialog.mockResolvedValue('/home/toko/pos.db')
    await openTab('Impor Data Lama')
    await press('legacy-pick')
    expect(button('legacy-has-data')).toBeNull()
    expect(text('[data-test="legacy-no-users"]')).toBe(
      'Sumber tidak berisi user — setelah impor Anda akan diminta membuat admin baru.',
    )
    await press('legacy-run')
    expect(text('[data-test="backup-confirm"] p')).toBe('Data dari file yang dipilih akan dimasukkan ke aplikasi ini.')
    expect(document.querySelector('[data-test="backup-confirm-typed"]')).toBeNull()
    await press('backup-confirm-yes')
    expect(text('[data-test="legacy-report"] .v-alert')).toBe('Impor selesai.')
    expect(button('legacy-missing')).toBeNull()
    expect(button('legacy-run').disabled).toBe(true)

    openDialog.mockResolvedValue('/home/toko/pos-2.db')
    await press('legacy-pick')
    expect(button('legacy-report')).toBeNull()
    expect(button('legacy-run').disabled).toBe(false)
    expect(text('[data-test="legacy-summary"]')).toBe('/home/toko/pos-2.db · skema v7 · 1.252 baris')
  })

  it('keeps the shown preview when a file is refused, sends nothing for a cancelled dialog or a declined import', async () => {
    openDialog.mockResolvedValue('/home/toko/pos.db')
    await openTab('Impor Data Lama')
    await press('legacy-pick')
    answers.db_import_legacy_preview = new Error('File bukan database SQLite')
    openDialog.mockResolvedValue('/home/toko/rusak.db')
    await press('legacy-pick')
    expect(toast().text).toBe('File bukan database SQLite')
    expect(text('[data-test="legacy-summary"]')).toBe('/home/toko/pos.db · skema v7 · 1.252 baris')

    openDialog.mockResolvedValue(null)
    await press('legacy-pick')
    expect(calls('db_import_legacy_preview')).toHaveLength(2)

    await press('legacy-run')
    buttonByText('Batal').click()
    await flushPromises()
    expect(calls('db_import_legacy_db')).toEqual([])
    expect(button('legacy-run').disabled).toBe(false)
  })

  it('copies the photos of a picked folder and shows the three counts', async () => {
    openDialog.mockResolvedValue('/home/toko/storage/produk')
    await openTab('Impor Data Lama')
    await press('foto-pick')
    expect(openDialog.mock.calls).toEqual([[{ multiple: false, directory: true, title: 'Pilih folder gambar produk (hasil unduhan storage/produk)' }]])
    expect(calls('db_import_foto_produk')).toEqual([{ actorId: 5, folder: '/home/toko/storage/produk' }])
    expect(toast().text).toBe('12 foto disalin')
    expect(texts('[data-test="foto-result"] .v-chip')).toEqual(['Disalin: 12', 'Sudah ada: 3', 'Tidak ditemukan: 4'])
  })
})

describe('CSV import card', () => {
  it('proposes the template name of the chosen kind and says where it went', async () => {
    saveDialog.mockResolvedValue('/home/toko/template-member.csv')
    await openTab('CSV')
    await choose('csv-import-entity', 'member')
    await press('csv-template')
    expect(saveDialog.mock.calls).toEqual([[{ defaultPath: 'template-member.csv', title: 'Simpan template CSV', filters: [{ name: 'CSV', extensions: ['csv'] }] }]])
    expect(calls('db_csv_template')).toEqual([{ entity: 'member', path: '/home/toko/template-member.csv' }])
    expect(toast().text).toBe('Template disimpan: /home/toko/template-member.csv')

    saveDialog.mockResolvedValue(null)
    await press('csv-template')
    expect(calls('db_csv_template')).toHaveLength(1)
  })

  it('previews a file, imports it with the chosen mode and shows what was written', async () => {
    openDialog.mockResolvedValue('/home/toko/kategori.csv')
    answers.db_csv_import = { ...REPORT_OK, updated: 5, kategori_dibuat: 0, satuan_dibuat: 2 }
    await openTab('CSV')
    await choose('csv-import-entity', 'kategori')
    await press('csv-pick')
    expect(openDialog.mock.calls).toEqual([
      [{ multiple: false, directory: false, title: 'Pilih file CSV', filters: [{ name: 'CSV', extensions: ['csv', 'txt'] }] }],
    ])
    expect(calls('db_csv_preview')).toEqual([{ entity: 'kategori', path: '/home/toko/kategori.csv' }])
    expect(text('[data-test="csv-preview-line"]')).toBe('/home/toko/kategori.csv · pemisah “;” · 1.500 baris data')
    expect(button('csv-missing')).toBeNull()
    expect(text('[data-test="csv-unknown"]')).toBe('Kolom tidak dikenal (diabaikan): warna')
    expect(texts('[data-test="csv-sample"] th')).toEqual(['nama_kategori', 'urutan', 'warna'])
    expect(texts('[data-test="csv-sample-row"] td')).toEqual(['Minuman', '1', 'biru', 'Makanan', '2', 'merah'])
    expect(button('csv-run').textContent.trim()).toBe('Impor 1.500 Baris')

    buttonByText('Perbarui yang sudah ada').click()
    await flushPromises()
    await press('csv-run')
    expect(calls('db_csv_import')).toEqual([{ actorId: 5, entity: 'kategori', path: '/home/toko/kategori.csv', mode: 'update' }])
    expect(toast().text).toBe('Impor selesai: 1400 baru, 5 diperbarui, 100 dilewati')
    expect(document.querySelector('[data-test="csv-report"]').classList.contains('text-success')).toBe(true)
    expect(text('[data-test="csv-report"]')).toBe('Selesai: 1400 baru, 5 diperbarui, 100 dilewati. Otomatis dibuat: 0 kategori, 2 satuan.')
    expect(button('csv-errors')).toBeNull()

    // A new preview of the same kind clears the report; the mode stays.
    await press('csv-pick')
    expect(button('csv-report')).toBeNull()
    await press('csv-run')
    expect(calls('db_csv_import')[1].mode).toBe('update')
  })

  it('lists the 500 returned problems of 700 and says so', async () => {
    openDialog.mockResolvedValue('/home/toko/kategori.csv')
    answers.db_csv_import = manyErrors(700, 500)
    await openTab('CSV')
    await press('csv-pick')
    await press('csv-run')
    expect(calls('db_csv_import')).toEqual([{ actorId: 5, entity: 'produk', path: '/home/toko/kategori.csv', mode: 'skip' }])
    expect(toast().text).toBe('700 baris bermasalah — tidak ada data yang diubah')
    expect(toast().color).toBe('error')
    const report = document.querySelector('[data-test="csv-report"]')
    expect(report.classList.contains('text-error')).toBe(true)
    expect(text('[data-test="csv-report-failed"]')).toBe(
      '700 baris bermasalah — tidak ada data yang diubah. Perbaiki file lalu coba lagi.',
    )
    expect(report.querySelector('strong').textContent).toBe('tidak ada data yang diubah')
    expect(texts('[data-test="csv-errors"] th')).toEqual(['Baris', 'Masalah'])
    const rows = document.querySelectorAll('[data-test="csv-error-row"]')
    expect(rows).toHaveLength(500)
    expect([...rows[0].querySelectorAll('td')].map(td => td.textContent)).toEqual(['2', 'Nama kosong di baris 2'])
    expect(text('[data-test="csv-errors-shown"]')).toBe('Menampilkan 500 dari 700 error.')
  })

  it('groups a large problem count and omits the shown-of line when every problem is listed', async () => {
    openDialog.mockResolvedValue('/home/toko/kategori.csv')
    await openTab('CSV')
    await press('csv-pick')
    answers.db_csv_import = manyErrors(3, 3)
    await press('csv-run')
    expect(document.querySelectorAll('[data-test="csv-error-row"]')).toHaveLength(3)
    expect(button('csv-errors-shown')).toBeNull()

    answers.db_csv_import = manyErrors(12500, 500)
    await press('csv-run')
    expect(text('[data-test="csv-report-failed"]')).toBe('12.500 baris bermasalah — tidak ada data yang diubah. Perbaiki file lalu coba lagi.')
    expect(text('[data-test="csv-errors-shown"]')).toBe('Menampilkan 500 dari 12.500 error.')
  })

  it('keeps the import off while required columns are missing; another kind clears the preview', async () => {
    openDialog.mockResolvedValue('/home/toko/produk.csv')
    answers.db_csv_preview = { ...PREVIEW, missing_columns: ['satuan_dasar', 'harga_beli'], unknown_columns: [] }
    await openTab('CSV')
    await press('csv-pick')
    expect(text('[data-test="csv-missing"]')).toBe(
      'Kolom wajib tidak ditemukan: satuan_dasar, harga_beli. Unduh template untuk melihat format yang benar.',
    )
    expect(document.querySelector('[data-test="csv-missing"] strong').textContent).toBe('satuan_dasar, harga_beli')
    expect(button('csv-unknown')).toBeNull()
    expect(button('csv-run').disabled).toBe(true)
    await press('csv-run')
    expect(calls('db_csv_import')).toEqual([])

    await choose('csv-import-entity', 'member')
    expect(button('csv-preview')).toBeNull()
    expect(button('csv-run')).toBeNull()
  })

  it('clears the report with a change of kind, keeps the preview when a file is refused', async () => {
    openDialog.mockResolvedValue('/home/toko/kategori.csv')
    await openTab('CSV')
    await press('csv-pick')
    await press('csv-run')
    expect(button('csv-report')).not.toBeNull()
    await choose('csv-import-entity', 'supplier')
    expect(button('csv-report')).toBeNull()

    await press('csv-pick')
    answers.db_csv_preview = new Error('File terlalu besar')
    openDialog.mockResolvedValue('/home/toko/besar.csv')
    await press('csv-pick')
    expect(toast().text).toBe('File terlalu besar')
    expect(text('[data-test="csv-preview-line"]')).toBe('/home/toko/kategori.csv · pemisah “;” · 1.500 baris data')
  })

  it('drops a preview that answers after the kind was changed', async () => {
    let answer
    answers.db_csv_preview = () => new Promise(resolve => (answer = resolve))
    openDialog.mockResolvedValue('/home/toko/kategori.csv')
    await openTab('CSV')
    await press('csv-pick')
    await choose('csv-import-entity', 'kategori')
    answer(PREVIEW)
    await flushPromises()
    expect(button('csv-preview')).toBeNull()
  })
})

describe('CSV export card', () => {
  it('names the file after the kind and the local date', () => {
    const today = new Date(2026, 0, 5, 23, 30)
    expect(exportFileName('produk_web', today)).toBe('produk-untuk-web-2026-01-05.csv')
    expect(exportFileName('penjualan_detail', today)).toBe('penjualan_detail-2026-01-05.csv')
  })

  it.each([
    ['penjualan', '', '2026-12-31', [null, '2026-12-31']],
    ['pembelian', '2026-12-01', '2026-12-31', ['2026-12-01', '2026-12-31']],
    ['stok', '2026-12-01', '2026-12-31', [null, null]],
  ])('sends the dates of %s from %j to %j as %j', (entity, from, to, sent) => {
    expect(exportDates(entity, from, to)).toEqual(sent)
  })

  it('proposes the web product name, exports and counts the rows', async () => {
    vi.useFakeTimers({ toFake: ['Date'] })
    vi.setSystemTime(new Date(2026, 11, 14, 9, 0))
    saveDialog.mockResolvedValue('/home/toko/produk-untuk-web-2026-12-14.csv')
    await openTab('CSV')
    await choose('csv-export-entity', 'produk_web')
    await press('csv-export')
    expect(saveDialog.mock.calls).toEqual([
      [{ defaultPath: 'produk-untuk-web-2026-12-14.csv', title: 'Simpan ekspor CSV', filters: [{ name: 'CSV', extensions: ['csv'] }] }],
    ])
    expect(calls('db_csv_export')).toEqual([
      { actorId: 5, entity: 'produk_web', path: '/home/toko/produk-untuk-web-2026-12-14.csv', dateStart: null, dateEnd: null },
    ])
    expect(toast().text).toBe('1.234 baris diekspor ke /home/toko/produk-untuk-web-2026-12-14.csv')
    expect(text('[data-test="csv-format-note"]')).toBe('Format: pemisah titik-koma dengan BOM UTF-8 — langsung terbaca benar di Excel.')
  })

  it('sends an empty start date as null, and no dates for an undated kind once typed', async () => {
    saveDialog.mockResolvedValue('/home/toko/ekspor.csv')
    await openTab('CSV')
    expect(button('csv-date-start')).toBeNull()
    await choose('csv-export-entity', 'penjualan')
    await typeInto('Sampai tanggal', '31/12/2026')
    await press('csv-export')
    await choose('csv-export-entity', 'pembelian')
    await typeInto('Dari tanggal', '01/12/2026')
    await press('csv-export')
    await choose('csv-export-entity', 'stok')
    expect(button('csv-date-start')).toBeNull()
    await press('csv-export')
    await choose('csv-export-entity', 'penjualan_detail')
    expect(document.querySelector('[data-test="csv-date-start"] input').value).toBe('01/12/2026')
    expect(calls('db_csv_export').map(a => [a.entity, a.dateStart, a.dateEnd])).toEqual([
      ['penjualan', null, '2026-12-31'],
      ['pembelian', '2026-12-01', '2026-12-31'],
      ['stok', null, null],
    ])

    saveDialog.mockResolvedValue(null)
    await press('csv-export')
    expect(calls('db_csv_export')).toHaveLength(3)
  })
})
