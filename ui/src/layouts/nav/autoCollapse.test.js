import { describe, expect, it } from 'vitest'
import { createLayoutPreferences } from '@/shell/theme/preferences'
import { memoryStorage } from '@/testing/memoryStorage'
import { useAutoCollapse } from './autoCollapse'

const KEY = 'ORVEN POS-isVerticalNavCollapsed'

// Walks the routes named from an owner's stored choice (null: none stored);
// answers the collapse shown after each step and what is stored at the end.
// A step `toggle` is the owner pressing the menu's toggle there.
const walk = (stored, steps) => {
  const storage = memoryStorage(stored === null ? {} : { [KEY]: String(stored) })
  const prefs = createLayoutPreferences({ storage, win: { innerWidth: 1400 } })
  const enter = useAutoCollapse(prefs)
  const shown = steps.map(step => {
    if (step === 'toggle') prefs.isVerticalNavCollapsed.value = !prefs.isVerticalNavCollapsed.value
    else enter(step)
    return prefs.isVerticalNavCollapsed.value
  })
  return { shown, stored: storage.getItem(KEY) }
}

describe('automatic collapse', () => {
  it.each([
    ['expanded, cashier, dashboard', false, ['dashboards-ecommerce', 'penjualan-kasir', 'dashboards-ecommerce'], [false, true, false], 'false'],
    ['nothing stored, cashier, dashboard', null, ['penjualan-kasir', 'dashboards-ecommerce'], [true, false], null],
    ['already collapsed stays collapsed', true, ['penjualan-kasir', 'dashboards-ecommerce'], [true, true], 'true'],
    [
      'cashier to purchase form keeps the owner choice',
      false,
      ['penjualan-kasir', 'pembelian-Formpembelian', 'pembelian-tambah', 'settings'],
      [true, true, true, false],
      'false',
    ],
    ['a toggle at the counter lasts while it is open', true, ['penjualan-kasir', 'toggle', 'settings'], [true, false, true], 'true'],
    ['a toggle elsewhere is the owner choice', false, ['settings', 'toggle', 'penjualan-kasir', 'settings'], [false, true, true, true], 'true'],
  ])('%s', (_, stored, steps, shown, kept) => {
    expect(walk(stored, steps)).toEqual({ shown, stored: kept })
  })

  // A reload or a closed window at the counter starts the next page from what is stored.
  it('never stores the collapse a screen holds', () => {
    const storage = memoryStorage({ [KEY]: 'false' })
    const prefs = createLayoutPreferences({ storage, win: { innerWidth: 1400 } })
    useAutoCollapse(prefs)('penjualan-kasir')
    expect(prefs.isVerticalNavCollapsed.value).toBe(true)
    const next = createLayoutPreferences({ storage, win: { innerWidth: 1400 } })
    expect(next.isVerticalNavCollapsed.value).toBe(false)
  })
})
