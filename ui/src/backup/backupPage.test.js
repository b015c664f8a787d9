import { describe, expect, it } from 'vitest'
import { backupPlan, countsText, formatUkuran, kindColor, reminderText, staleBannerText } from './backupPage'

describe('backup page formats', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1 KB'],
    [1048575, '1023 KB'],
    [1048576, '1.0 MB'],
    [5347737, '5.1 MB'],
  ])('shows %i bytes as %s', (bytes, shown) => {
    expect(formatUkuran(bytes)).toBe(shown)
  })

  it('shows an unreadable stored time without a made-up day count', () => {
    const status = { last_backup_at: 'kemarin', days_since: null, stale: true }
    expect(staleBannerText(status)).toBe('Backup terakhir ? hari lalu (kemarin). Buat backup baru.')
    expect(reminderText({ ...status, last_backup_at: '2026-01-01 00:00:00', days_since: 1200 })).toBe(
      'Backup terakhir 1.200 hari lalu (2026-01-01 00:00:00). Sebaiknya buat backup baru.',
    )
  })

  it("names an inspection's counts as the screens do", () => {
    const counts = [['users', 1], ['data_produk', 1250], ['member', 1], ['supplier', 1], ['penjualan', 1], ['pembelian', 1], ['foto_produk', 0], ['lainnya', 2]]
    expect(countsText(counts)).toBe(
      'Pengguna: 1 · Produk: 1.250 · Member: 1 · Supplier: 1 · Penjualan: 1 · Pembelian: 1 · Foto produk: 0 · lainnya: 2',
    )
    expect(countsText([['constructor', 3]])).toBe('constructor: 3')
    expect(countsText(null)).toBe('')
  })

  it('colours each kind of backup and leaves others plain', () => {
    expect(['manual', 'otomatis', 'pre-migrate', 'pre-restore', 'pre-reset', 'pre-import', 'lainnya'].map(kindColor)).toEqual([
      'success',
      'primary',
      'info',
      'warning',
      'error',
      'warning',
      undefined,
    ])
  })

  it('counts the one-off password in characters, not bytes', () => {
    const base = { protect: true, passwordSet: false, withMedia: false }
    expect(backupPlan({ ...base, password: 'ééééééé', repeat: 'ééééééé' }).error).toBe('Kata sandi backup minimal 8 karakter')
    expect(backupPlan({ ...base, password: 'éééééééé', repeat: 'éééééééé' })).toEqual({
      command: 'pack',
      options: { withMedia: false, password: 'éééééééé', useSavedPassword: false },
    })
  })
})
