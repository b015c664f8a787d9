import { describe, expect, it } from 'vitest'
import { createAppAbility, rulesForLevel } from '@/shell/access'
import { screenRoutes } from '@/shell/routes'
import { appNavItems, linkRoutes, visibleNavItems } from './navItems'

const ability = level => createAppAbility(rulesForLevel(level))

// Titles of what a user sees: headings in capitals, groups with their children.
const outline = items =>
  items.map(item =>
    item.heading ? item.heading.toUpperCase() : item.children ? [item.title, outline(item.children)] : item.title,
  )

describe('the menu table', () => {
  it('names only routes the router knows, every entry read', () => {
    const names = new Set(screenRoutes.map(r => r.name))
    const routes = appNavItems.flatMap(linkRoutes)
    expect(routes.filter(name => !names.has(name))).toEqual([])
    const leaves = appNavItems.flatMap(i => (i.children ? i.children : [i]))
    expect(leaves.every(i => i.action === 'read')).toBe(true)
  })

  it('shows a cashier the cashier, the heading and four transaction entries only', () => {
    expect(outline(visibleNavItems(ability(2)))).toEqual([
      'Kasir',
      'TRANSAKSI',
      ['Transaksi', ['Daftar Penjualan', 'Kasir', 'Cek Harga', 'Tukar Hadiah']],
    ])
  })

  it('shows an administrator every entry of the table', () => {
    expect(visibleNavItems(ability(1))).toEqual(appNavItems)
  })

  it('shows a signed-out user nothing', () => {
    expect(visibleNavItems(ability(0))).toEqual([])
  })
})
