import { describe, expect, it } from 'vitest'
import { defineComponent } from 'vue'
import { createMemoryHistory, createRouter } from 'vue-router'
import { wrapInLayout } from './router'
import { warmScreens } from './screenWarmup'

const Stub = defineComponent({ render: () => null })

// A page of a few screens whose loads are counted by name; `failing` names
// the screens whose first load fails. The page's idle moments are run by hand.
function startPage({ mayOpen, failing = [] }) {
  const loads = []
  const loader = name => () => {
    loads.push(name)
    const first = loads.filter(loaded => loaded === name).length === 1
    return first && failing.includes(name) ? Promise.reject(new Error('lost')) : Promise.resolve({ default: Stub })
  }
  const screen = (path, name, meta) => ({ path, name, meta, component: loader(name) })
  const layouts = { default: loader('default layout'), blank: loader('blank layout') }
  const routes = [
    screen('/login', 'login', { layout: 'blank' }),
    screen('/dashboards/ecommerce', 'dashboards-ecommerce'),
    screen('/penjualan/kasir', 'penjualan-kasir'),
    screen('/penjualan/edit/:id', 'penjualan-edit-id'),
    screen('/laporan/hpp-fifo', 'laporan-hpp-fifo'),
  ].map(route => wrapInLayout(route, layouts))
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [{ path: '/customer-display', name: 'customer-display', component: loader('customer display') }, ...routes],
  })
  const idle = []
  warmScreens(router, { mayOpen, idle: step => idle.push(step) })
  async function whileIdle() {
    for (let i = 0; i < 100 && idle.length > 0; i++) {
      idle.shift()()
      await new Promise(resolve => setTimeout(resolve, 0))
    }
  }
  const screensLoaded = () => loads.filter(name => !name.endsWith('layout'))
  return { router, loads, screensLoaded, whileIdle }
}

describe('screens loaded ahead', () => {
  it('loads nothing until a screen of the menu is shown, then each screen the user may open once, one at each idle moment', async () => {
    const page = startPage({ mayOpen: route => route.name !== 'penjualan-kasir' })
    await page.router.push('/login')
    await page.router.push('/customer-display')
    await page.whileIdle()
    expect(page.screensLoaded()).toEqual(['login', 'customer display'])

    await page.router.push('/laporan/hpp-fifo')
    expect(page.screensLoaded()).toEqual(['login', 'customer display', 'laporan-hpp-fifo'])
    await page.whileIdle()
    // The screen with a parameter and the blank and customer display screens
    // are not loaded ahead; a screen loaded already is not loaded again.
    expect(page.screensLoaded()).toEqual(['login', 'customer display', 'laporan-hpp-fifo', 'dashboards-ecommerce'])

    await page.router.push('/dashboards/ecommerce')
    await page.whileIdle()
    expect(page.screensLoaded()).toHaveLength(4)
  })

  it('loads the screens a later sign-in opens from the next navigation on', async () => {
    let level = 'kasir'
    const page = startPage({ mayOpen: route => level === 'admin' || route.name === 'penjualan-kasir' })
    await page.router.push('/penjualan/kasir')
    await page.whileIdle()
    expect(page.screensLoaded()).toEqual(['penjualan-kasir'])

    level = 'admin'
    await page.router.push('/login')
    await page.whileIdle()
    expect(page.screensLoaded()).toEqual(['penjualan-kasir', 'login', 'dashboards-ecommerce', 'laporan-hpp-fifo'])
  })

  it('loads nothing while a screen is being opened', async () => {
    const page = startPage({ mayOpen: () => true })
    await page.router.push('/penjualan/kasir')
    let letThrough
    page.router.beforeEach(() => new Promise(resolve => (letThrough = resolve)))
    const opening = page.router.push('/laporan/hpp-fifo')
    await new Promise(resolve => setTimeout(resolve, 0))
    await page.whileIdle()
    expect(page.screensLoaded()).toEqual(['penjualan-kasir'])
    letThrough(true)
    await opening
    await page.whileIdle()
    expect(page.screensLoaded()).toEqual(['penjualan-kasir', 'laporan-hpp-fifo', 'dashboards-ecommerce'])
  })

  it('goes on past a screen that fails to load, which is loaded again when opened', async () => {
    const page = startPage({ mayOpen: () => true, failing: ['dashboards-ecommerce'] })
    await page.router.push('/penjualan/kasir')
    await page.whileIdle()
    expect(page.screensLoaded()).toEqual(['penjualan-kasir', 'dashboards-ecommerce', 'laporan-hpp-fifo'])
    await page.router.push('/dashboards/ecommerce')
    expect(page.router.currentRoute.value.name).toBe('dashboards-ecommerce')
    expect(page.screensLoaded()).toEqual(['penjualan-kasir', 'dashboards-ecommerce', 'laporan-hpp-fifo', 'dashboards-ecommerce'])
  })
})
