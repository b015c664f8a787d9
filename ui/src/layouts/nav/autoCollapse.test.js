import { describe, expect, it } from 'vitest'
import { ref } from 'vue'
import { useAutoCollapse } from './autoCollapse'

const walk = (start, names) => {
  const collapsed = ref(start)
  const enter = useAutoCollapse(collapsed)
  return names.map(name => {
    enter(name)
    return collapsed.value
  })
}

describe('automatic collapse', () => {
  it.each([
    ['expanded, cashier, dashboard', false, ['dashboards-ecommerce', 'penjualan-kasir', 'dashboards-ecommerce'], [false, true, false]],
    ['already collapsed stays collapsed', true, ['penjualan-kasir', 'dashboards-ecommerce'], [true, true]],
    ['cashier to purchase form keeps the first saved value', false, ['penjualan-kasir', 'pembelian-Formpembelian', 'pembelian-tambah', 'settings'], [true, true, true, false]],
  ])('%s', (_, start, names, expected) => {
    expect(walk(start, names)).toEqual(expected)
  })
})
