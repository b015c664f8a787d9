import { describe, expect, it } from 'vitest'
import { GUEST_RULES, createAppAbility, readStoredUser, routeSubject, rulesForLevel } from './access'
import { customerDisplayRoute, screenRoutes } from './routes'
import { memoryStorage } from '@/testing/memoryStorage'

const SUBJECTS = ['Auth', 'Dashboard', 'User', 'Master', 'Pembelian', 'Kasir', 'CekHarga', 'EditTransaksi', 'Retur',
  'RiwayatPenjualan', 'TukarHadiah', 'RiwayatPoint', 'PointSetting', 'Laporan', 'Keuangan', 'Stok', 'Pengaturan', 'Unmapped']

describe('rulesForLevel', () => {
  const allowed = level => {
    const ability = createAppAbility(rulesForLevel(level))
    return SUBJECTS.filter(s => ability.can('read', s))
  }

  it.each([
    [1, SUBJECTS],
    ['1', SUBJECTS],
    [2, ['Auth', 'Kasir', 'CekHarga', 'RiwayatPenjualan', 'TukarHadiah']],
    ['2', ['Auth', 'Kasir', 'CekHarga', 'RiwayatPenjualan', 'TukarHadiah']],
    [3, ['Auth']],
    [0, ['Auth']],
    [null, ['Auth']],
    ['abc', ['Auth']],
  ])('level %j may read exactly its subjects', (level, subjects) => {
    expect(allowed(level).sort()).toEqual([...subjects].sort())
  })

  it('lets only an Admin manage an unmapped route', () => {
    expect(createAppAbility(rulesForLevel(1)).can('manage', 'Unmapped')).toBe(true)
    expect(createAppAbility(rulesForLevel(2)).can('manage', 'Unmapped')).toBe(false)
    expect(createAppAbility(GUEST_RULES).can('manage', 'Unmapped')).toBe(false)
  })

  it('gives a Kasir read only, never manage', () => {
    expect(createAppAbility(rulesForLevel(2)).can('manage', 'Kasir')).toBe(false)
  })
})

describe('readStoredUser', () => {
  const admin = { id: 1, name: 'Ani', email: null, username: 'ani', level: 1 }

  it.each([
    ['nothing stored', undefined, null],
    ['text that does not parse', '{oops', null],
    ['a number', '42', null],
    ['an array', '[1,2]', null],
    ['null', 'null', null],
    ['no id', JSON.stringify({ name: 'x', level: 1 }), null],
    ['an id that is not numeric', JSON.stringify({ ...admin, id: 'abc' }), null],
    ['a null id', JSON.stringify({ ...admin, id: null }), null],
    ['a level neither Admin nor Kasir', JSON.stringify({ ...admin, level: 3 }), null],
    ['no level', JSON.stringify({ id: 4, name: 'x' }), null],
    ['an Admin', JSON.stringify(admin), admin],
    ['a numeric-text id and level', JSON.stringify({ ...admin, id: '7', level: '2' }), { ...admin, id: '7', level: '2' }],
  ])('%s', (_, text, expected) => {
    const storage = memoryStorage(text === undefined ? {} : { userData: text })
    expect(readStoredUser(storage)).toEqual(expected)
    // The record itself is left as it was.
    expect(storage.getItem('userData')).toBe(text ?? null)
  })

  it('counts a storage that throws as nobody signed in', () => {
    const storage = { getItem: () => { throw new Error('denied') } }
    expect(readStoredUser(storage)).toBeNull()
  })
})

describe('routeSubject', () => {
  // The permission of every route of the table.
  const expected = {
    'customer-display': ['manage', 'Unmapped'],
    'dashboards-ecommerce': ['read', 'Dashboard'],
    'penjualan-kasir': ['read', 'Kasir'],
    'penjualan-cek-harga': ['read', 'CekHarga'],
    'penjualan-edit-id': ['read', 'EditTransaksi'],
    penjualan: ['read', 'RiwayatPenjualan'],
    'penjualan-retur': ['read', 'Retur'],
    pembelian: ['read', 'Pembelian'],
    'pembelian-Formpembelian': ['read', 'Pembelian'],
    'pembelian-tambah': ['read', 'Pembelian'],
    'pembelian-edit-id': ['read', 'Pembelian'],
    'keuangan-piutang': ['read', 'Keuangan'],
    'keuangan-hutang': ['read', 'Keuangan'],
    'keuangan-akuntansi': ['read', 'Keuangan'],
    'laporan-penjualan': ['read', 'Laporan'],
    'laporan-penjualan-detail': ['read', 'Laporan'],
    'laporan-laba-kotor': ['read', 'Laporan'],
    'laporan-laba-rugi': ['read', 'Laporan'],
    'laporan-hpp-fifo': ['read', 'Laporan'],
    'laporan-biaya': ['read', 'Laporan'],
    'master-produk': ['read', 'Master'],
    'master-produk-tambah': ['read', 'Master'],
    'master-produk-edit-id': ['read', 'Master'],
    'master-user': ['read', 'User'],
    'master-member': ['read', 'Master'],
    'master-supplier': ['read', 'Master'],
    'master-kategorisatuan': ['read', 'Master'],
    'master-datapromo': ['read', 'Master'],
    'master-label': ['read', 'Master'],
    'stok-opname': ['read', 'Stok'],
    'stok-mutasi': ['read', 'Stok'],
    'stok-kartu': ['read', 'Stok'],
    'stok-riwayat-harga': ['read', 'Stok'],
    'point-setting': ['read', 'PointSetting'],
    'point-hadiah': ['read', 'PointSetting'],
    'point-riwayat': ['read', 'RiwayatPoint'],
    'point-tukar-hadiah': ['read', 'TukarHadiah'],
    settings: ['read', 'Pengaturan'],
    'settings-backup': ['read', 'Pengaturan'],
    'settings-tentang': ['read', 'Pengaturan'],
    setup: ['read', 'Auth'],
    login: ['read', 'Auth'],
    'forgot-password': ['read', 'Auth'],
    'not-authorized': ['read', 'Auth'],
    all: ['read', 'Auth'],
  }

  it('covers every route of the table, and no other', () => {
    const names = [customerDisplayRoute, ...screenRoutes].map(r => r.name)
    expect(names.sort()).toEqual(Object.keys(expected).sort())
  })

  it.each([customerDisplayRoute, ...screenRoutes].map(r => [r.name, r]))('gives %s its permission', (name, route) => {
    const { action, subject } = routeSubject(route)
    expect([action, subject]).toEqual(expected[name])
  })

  it.each([
    ['the first matching key decides', { name: 'master-user-extra' }, 'User'],
    ['a key must be followed by "-"', { name: 'penjualanx' }, 'Unmapped'],
    ['a key in the middle does not count', { name: 'x-laporan' }, 'Unmapped'],
    ['meta wins over the name', { name: 'laporan-x', meta: { subject: 'Kasir' } }, 'Kasir'],
    ['no name at all', {}, 'Unmapped'],
  ])('%s', (_, route, subject) => {
    expect(routeSubject(route).subject).toBe(subject)
  })

  it('takes the action of meta, "read" when it has none', () => {
    expect(routeSubject({ meta: { subject: 'X', action: 'manage' } })).toEqual({ action: 'manage', subject: 'X' })
    expect(routeSubject({ meta: { subject: 'X' } })).toEqual({ action: 'read', subject: 'X' })
  })
})
