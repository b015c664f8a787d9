import { describe, expect, it } from 'vitest'
import { memoryStorage } from '@/testing/memoryStorage'
import { createGlass, isWeakDevice } from './glass'

function rootElement() {
  const classes = new Set()
  return { classes, classList: { toggle: (c, on) => (on ? classes.add(c) : classes.delete(c)) } }
}

describe('glass effect', () => {
  it.each([
    [{ hardwareConcurrency: 2, deviceMemory: 8 }, true],
    [{ hardwareConcurrency: 8, deviceMemory: 2 }, true],
    [{ hardwareConcurrency: 4, deviceMemory: 4 }, false],
    [{}, false],
  ])('counts %j as weak: %s', (nav, weak) => {
    expect(isWeakDevice(nav)).toBe(weak)
  })

  it.each([
    [null, { hardwareConcurrency: 8 }, true],
    ['auto', { hardwareConcurrency: 2 }, false],
    ['on', { hardwareConcurrency: 2 }, true],
    ['off', { hardwareConcurrency: 8 }, false],
    ['kaca', { hardwareConcurrency: 8 }, false],
  ])('stored %j on %j is active: %s', (stored, nav, active) => {
    const storage = memoryStorage()
    if (stored !== null) storage.setItem('glass_effect', stored)
    const root = rootElement()
    const glass = createGlass({ storage, nav, root })
    glass.apply()
    expect(glass.isGlassActive()).toBe(active)
    expect(root.classes.has('app-glass')).toBe(active)
  })

  it('stores a chosen mode and applies it at once, even when storing fails', () => {
    const storage = { getItem: () => null, setItem: () => { throw new Error('penuh') } }
    const root = rootElement()
    const glass = createGlass({ storage, nav: { hardwareConcurrency: 8 }, root })
    glass.setGlassMode('off')
    expect(root.classes.has('app-glass')).toBe(false)
    expect(glass.glassMode.value).toBe('off')
  })

  it('puts the light variant on the cashier (selling and editing) and the customer display only', () => {
    const root = rootElement()
    const glass = createGlass({ storage: null, nav: {}, root })
    let hook
    glass.installGlassRouterHook({ afterEach: fn => (hook = fn) })
    const seen = ['penjualan-kasir', 'dashboards-ecommerce', 'penjualan-edit-id', 'penjualan', 'customer-display'].map(name => {
      hook({ name })
      return root.classes.has('glass-lite')
    })
    expect(seen).toEqual([true, false, true, false, true])
  })
})
