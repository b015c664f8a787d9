// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import { labelSumbuX, labelSumbuY, opsiChart } from './laporanChart'
import { batasTanggal, clampFilter, clampTanggal, tanggalDisesuaikan } from './useBatasData'
import {
  bandingPeriode,
  formatPersen,
  jumlahHari,
  rentangPreset,
  tanggalIso,
  useLaporanFilter,
} from './useLaporanFilter'

describe('report figures', () => {
  it.each([
    [0, 0, { selisih: 0, persen: 0, naik: true }],
    [50, 0, { selisih: 50, persen: 100, naik: true }],
    [50, 100, { selisih: -50, persen: -50, naik: false }],
    [150, -100, { selisih: 250, persen: 250, naik: true }],
  ])('compares %d with %d', (value, previous, result) => {
    expect(bandingPeriode(value, previous)).toEqual(result)
  })

  it('compares nothing without a previous value', () => {
    expect(bandingPeriode(5, null)).toBeUndefined()
    expect(bandingPeriode(5, undefined)).toBeUndefined()
  })

  it('writes percentages and dates the Indonesian and local way', () => {
    expect(formatPersen(12.345)).toBe('12,3%')
    expect(formatPersen('x')).toBe('0%')
    expect(tanggalIso(new Date(2024, 1, 9, 23, 59))).toBe('2024-02-09')
  })
})

describe('report periods', () => {
  afterEach(() => {
    vi.useRealTimers()
    window.localStorage.clear()
  })
  const at = (y, m, d) => {
    vi.useFakeTimers({ toFake: ['Date'] })
    vi.setSystemTime(new Date(y, m - 1, d, 10, 0, 0))
  }

  it('counts days with both ends', () => {
    expect(jumlahHari('2024-01-01', '2024-12-31')).toBe(366)
    expect(jumlahHari('2024-01-01', '2025-01-01')).toBe(367)
    expect(jumlahHari('2025-03-30', '2025-03-30')).toBe(1)
    expect(jumlahHari('2025-03-29', '2025-03-31')).toBe(3) // across a clock change elsewhere
  })

  it.each([
    [[2025, 3, 15], 'hari-ini', ['2025-03-15', '2025-03-15']],
    [[2025, 3, 15], 'kemarin', ['2025-03-14', '2025-03-14']],
    [[2025, 3, 15], '7-hari', ['2025-03-09', '2025-03-15']],
    [[2025, 3, 15], 'bulan-ini', ['2025-03-01', '2025-03-15']],
    [[2025, 3, 15], 'bulan-lalu', ['2025-02-01', '2025-02-28']],
    [[2025, 3, 15], 'tahun-ini', ['2025-01-01', '2025-03-15']],
    [[2025, 3, 15], 'kustom', ['2025-03-01', '2025-03-15']],
    [[2025, 1, 1], 'kemarin', ['2024-12-31', '2024-12-31']],
    [[2025, 1, 1], 'bulan-lalu', ['2024-12-01', '2024-12-31']],
    [[2028, 2, 29], 'bulan-lalu', ['2028-01-01', '2028-01-31']],
    [[2028, 2, 29], '7-hari', ['2028-02-23', '2028-02-29']],
  ])('on %j the preset %s covers %j', (today, key, range) => {
    at(...today)
    expect(rentangPreset(key)).toEqual(range)
  })

  it('the three-year window starts three years ago and moves older dates up to it', () => {
    at(2028, 2, 29)
    expect(batasTanggal()).toBe('2025-03-01')
    at(2025, 3, 15)
    expect(batasTanggal()).toBe('2022-03-15')
    expect(clampFilter({ date_start: '2022-03-15', date_end: '2025-03-15', id_user: 2 })).toEqual({
      date_start: '2022-03-15',
      date_end: '2025-03-15',
      id_user: 2,
    })
    expect(tanggalDisesuaikan.value).toBe(false)
    expect(clampTanggal('2022-03-14')).toBe('2022-03-15')
    expect(tanggalDisesuaikan.value).toBe(true)
    expect(clampTanggal('')).toBe('')
  })

  it('restores a saved filter: a preset from today, a custom period as saved', async () => {
    at(2025, 3, 15)
    window.localStorage.setItem(
      'laporan.penjualan',
      JSON.stringify({ preset: '7-hari', dateStart: '2025-03-01', dateEnd: '2025-03-07', idUser: 2, status: 'void' }),
    )
    const a = useLaporanFilter('penjualan')
    expect([a.f.dateStart, a.f.dateEnd, a.f.idUser, a.f.status]).toEqual(['2025-03-09', '2025-03-15', 2, 'void'])
    window.localStorage.setItem(
      'laporan.lain',
      JSON.stringify({ preset: 'kustom', dateStart: '2024-01-01', dateEnd: '2024-12-31' }),
    )
    const b = useLaporanFilter('lain', { status: 'semua' })
    expect([b.f.dateStart, b.f.dateEnd, b.f.status, b.valid.value]).toEqual(['2024-01-01', '2024-12-31', 'semua', true])
    b.f.dateEnd = '2025-01-01'
    expect(b.pesanTanggal.value).toBe('Rentang maksimal 366 hari')
    b.f.dateStart = '2025-02-01'
    expect(b.pesanTanggal.value).toBe('Tanggal awal melebihi tanggal akhir')
    b.f.dateStart = ''
    expect([b.pesanTanggal.value, b.valid.value]).toEqual(['Tanggal wajib diisi', false])
    await nextTick()
    expect(JSON.parse(window.localStorage.getItem('laporan.lain')).dateStart).toBe('')
    window.localStorage.setItem('laporan.rusak', '{bukan json')
    expect(useLaporanFilter('rusak').f.preset).toBe('bulan-ini')
  })

  it('sends empty choices as null and the bonus flag only when set', () => {
    at(2025, 3, 15)
    const { f, payload } = useLaporanFilter('payload')
    expect(payload()).toEqual({
      date_start: '2025-03-01',
      date_end: '2025-03-15',
      id_user: null,
      id_member: null,
      id_kategori: null,
      id_produk: null,
      id_satuan: null,
      status: 'selesai',
      hanya_bonus: null,
    })
    Object.assign(f, { idUser: 0, idKategori: 3, status: '', hanyaBonus: true })
    expect(payload()).toMatchObject({ id_user: null, id_kategori: 3, status: 'selesai', hanya_bonus: true })
  })

  it('shortens axis labels', () => {
    expect([1_250_000, 999, -2_500, 2_000_000_000, 1_499].map(labelSumbuY)).toEqual([
      '1.3 jt',
      '999',
      '-2 rb',
      '2.0 M',
      '1 rb',
    ])
    const long = 'PRD-1 — Minyak Goreng Kelapa Sawit Premium'
    expect([long, '2026-12-15', 'P2 — Teh', null].map(labelSumbuX)).toEqual(['PRD-1 — Minyak Gore…', '2026-12-15', 'P2 — Teh', ''])
    const opsi = opsiChart({ type: 'bar', categories: ['P2 — Teh', long], seriesCount: 1, colors: [] })
    expect(opsi.xaxis.labels.formatter(long)).toBe('PRD-1 — Minyak Gore…')
    expect(opsi.tooltip.x.formatter(labelSumbuX(long), { dataPointIndex: 1 })).toBe(long)
  })
})
