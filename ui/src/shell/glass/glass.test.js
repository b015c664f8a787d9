import { describe, expect, it } from 'vitest'
import { memoryStorage } from '@/testing/memoryStorage'
import { createGlass, isWeakDevice, viewCanBlur } from './glass'

function rootElement() {
  const classes = new Set()
  return { classes, classList: { toggle: (c, on) => (on ? classes.add(c) : classes.delete(c)) } }
}

describe('glass effect', () => {
  // A style engine that knows the blur, or not; a native view that composites, does not, or says nothing.
  const blurs = { supports: p => p === 'backdrop-filter' }
  const webkitOnly = { supports: p => p === '-webkit-backdrop-filter' }
  const noBlur = { supports: () => false }
  const throws = { supports: () => { throw new Error('no') } }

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
    const glass = createGlass({ storage, nav, root, css: blurs })
    glass.apply()
    expect(glass.isGlassActive()).toBe(active)
    expect(root.classes.has('app-glass')).toBe(active)
  })

  it.each([
    ['a browser page', blurs, undefined, true],
    ['a native view that composites', blurs, { compositing: true }, true],
    ['a native view without compositing', blurs, { compositing: false }, false],
    ['an engine that knows only the prefixed blur', webkitOnly, undefined, true],
    ['an engine without the blur', noBlur, { compositing: true }, false],
    ['an engine that cannot be asked', throws, undefined, false],
    ['no style engine at all', null, undefined, false],
  ])('%s can blur: %s', (_, css, view, can) => {
    expect(viewCanBlur({ css, view })).toBe(can)
  })

  it.each([
    ['auto', blurs, { compositing: true }, true],
    ['auto', blurs, { compositing: false }, false],
    ['on', blurs, { compositing: false }, true],
    ['on', noBlur, undefined, true],
    ['off', noBlur, undefined, false],
  ])('%s where the view blurs %j / %j: active %s, on opaque surfaces where it cannot', (mode, css, view, active) => {
    const storage = memoryStorage()
    storage.setItem('glass_effect', mode)
    const root = rootElement()
    const glass = createGlass({ storage, nav: { hardwareConcurrency: 8 }, root, css, view })
    glass.apply()
    expect(root.classes.has('app-glass')).toBe(active)
    expect(root.classes.has('view-no-blur')).toBe(!viewCanBlur({ css, view }))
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
