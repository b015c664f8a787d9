// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest'
import { customerDisplayRoute, screenRoutes } from './routes'
import { wrapInLayout } from './router'

describe('route table', () => {
  it.each([customerDisplayRoute, ...screenRoutes].map(r => [r.path, r]))('%s loads its screen', async (_, route) => {
    const screen = (await route.component()).default
    expect(typeof screen.setup === 'function' || typeof screen.render === 'function').toBe(true)
  })

  it('frames the sign-in, setup and fallback screens without navigation, the others in the default layout', async () => {
    const blank = screenRoutes.filter(r => r.meta?.layout === 'blank').map(r => r.name)
    expect(blank.sort()).toEqual(['all', 'forgot-password', 'login', 'not-authorized', 'setup'])
    const names = async route => (await wrapInLayout(route).component()).default.__name
    expect(await names(screenRoutes.find(r => r.name === 'login'))).toBe('BlankLayout')
    expect(await names(screenRoutes.find(r => r.name === 'penjualan-kasir'))).toBe('DefaultLayout')
  })

  it('gives the layout record the path and meta, and its one child the name', () => {
    const login = wrapInLayout(screenRoutes.find(r => r.name === 'login'))
    expect(login.path).toBe('/login')
    expect(login.name).toBeUndefined()
    expect(login.meta.redirectIfLoggedIn).toBe(true)
    expect(login.children).toHaveLength(1)
    expect(login.children[0]).toMatchObject({ path: '', name: 'login', meta: login.meta })
  })
})
