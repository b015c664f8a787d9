import { describe, expect, it } from 'vitest'
import { createAppAbility, rulesForLevel } from '@/shell/access'
import { flatSearchItems, noDataSuggestions, searchResults, searchSuggestionGroups } from './search'

const groupsFor = level => searchSuggestionGroups(createAppAbility(rulesForLevel(level)))
const titles = items => items.map(i => i.title)

describe('menu search', () => {
  const admin = flatSearchItems(groupsFor(1))

  it('groups an administrator\'s screens under Menu and the menu groups', () => {
    const groups = groupsFor(1)
    expect(titles(groups)).toEqual(['Menu', 'Transaksi', 'Stok', 'Keuangan', 'Laporan', 'Setting'])
    expect(titles(groups[0].content)).toEqual([
      'Dashboard', 'Kasir', 'Member', 'Supplier', 'Kategori & Satuan', 'Produk', 'Cetak Label', 'promo', 'User',
    ])
  })

  it('offers a cashier only the cashier and four transaction screens', () => {
    const groups = groupsFor(2)
    expect(groups.map(g => [g.title, titles(g.content)])).toEqual([
      ['Menu', ['Kasir']],
      ['Transaksi', ['Daftar Penjualan', 'Kasir', 'Cek Harga', 'Tukar Hadiah']],
    ])
  })

  it.each([
    ['kasir', ['Kasir', 'Kasir']],
    ['LAPORAN', []],
    ['  stok  ', ['Stok Opname', 'Mutasi Stok', 'Kartu Stok']],
    ['   ', []],
    ['', []],
    ['zzz', []],
  ])('matches %j against item titles only', (query, expected) => {
    expect(titles(searchResults(admin, query))).toEqual(expected)
  })

  it('gives a screen without an icon its group\'s icon and routes by name', () => {
    const pengaturan = admin.find(i => i.title === 'Pengaturan')
    expect(pengaturan).toEqual({ icon: 'tabler-settings', title: 'Pengaturan', url: { name: 'settings' } })
  })

  it('suggests the first three screens when nothing is found', () => {
    expect(titles(noDataSuggestions(admin))).toEqual(['Dashboard', 'Kasir', 'Member'])
  })
})
