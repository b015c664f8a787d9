import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory } from 'vue-router'
import { defineComponent } from 'vue'
import { GUEST_RULES, createAppAbility, readStoredUser, rulesForLevel } from './access'
import { createGuard, signInReturnPath } from './guard'
import { createAppRouter } from './router'
import { createSetupStatus } from './setupStatus'
import { memoryStorage } from '@/testing/memoryStorage'
import { askHppFifoAhead } from '@/reports/hppFifoAhead'

vi.mock('@/reports/hppFifoAhead', () => ({ askHppFifoAhead: vi.fn() }))

const Stub = defineComponent({ render: () => null })
const ADMIN = { id: 1, name: 'Ani', email: null, username: 'ani', level: 1 }
const KASIR = { id: 2, name: 'Budi', email: null, username: 'budi', level: 2 }

// A page started with the given stored record and setup-status answers.
function startPage({ user = null, raw = undefined, status = async () => ({ needs_setup: false }) } = {}) {
  const storage = memoryStorage()
  if (raw !== undefined) storage.setItem('userData', raw)
  else if (user) storage.setItem('userData', JSON.stringify(user))
  const readUser = () => readStoredUser(storage)
  const stored = readUser()
  const ability = createAppAbility(stored ? rulesForLevel(stored.level) : GUEST_RULES)
  const askStatus = vi.fn(status)
  const log = { error: vi.fn() }
  const setup = createSetupStatus(askStatus, log)
  const router = createAppRouter({
    history: createMemoryHistory(),
    readUser,
    guard: createGuard({ checkSetupNeeded: setup.checkSetupNeeded, readUser, ability }),
    stub: Stub,
  })
  async function open(path) {
    await router.push(path)
    return router.currentRoute.value
  }
  return { storage, ability, askStatus, log, setup, router, open }
}

describe('navigation guard', () => {
  describe('while the first-run setup is needed', () => {
    let page
    beforeEach(() => {
      page = startPage({ status: async () => ({ needs_setup: true }) })
    })

    it.each(['/', '/login', '/penjualan/kasir', '/master/user', '/abc/def', '/setup'])('%s shows the setup screen', async path => {
      expect((await page.open(path)).name).toBe('setup')
    })

    it('asks again at every navigation until setup is done, then never', async () => {
      await page.open('/login')
      await page.open('/penjualan')
      const asked = page.askStatus.mock.calls.length
      expect(asked).toBeGreaterThanOrEqual(2)
      page.setup.markSetupDone()
      page.storage.setItem('userData', JSON.stringify(ADMIN))
      page.ability.update(rulesForLevel(1))
      expect((await page.open('/')).name).toBe('dashboards-ecommerce')
      expect(page.askStatus).toHaveBeenCalledTimes(asked)
    })
  })

  it('shows the customer display without a check or a command', async () => {
    const page = startPage({ status: async () => ({ needs_setup: true }) })
    expect((await page.open('/customer-display')).name).toBe('customer-display')
    expect(page.askStatus).not.toHaveBeenCalled()
  })

  it('stops asking once the command answered false', async () => {
    const page = startPage()
    await page.open('/login')
    await page.open('/forgot-password')
    await page.open('/abc')
    expect(page.askStatus).toHaveBeenCalledTimes(1)
  })

  it('counts a failing setup check as set up, logging it once', async () => {
    const page = startPage({ status: async () => Promise.reject('database is locked') })
    expect((await page.open('/')).name).toBe('login')
    expect(page.log.error).toHaveBeenCalledTimes(1)
    expect(page.log.error).toHaveBeenCalledWith('db_setup_status gagal:', 'database is locked')
    await page.open('/penjualan')
    expect(page.askStatus).toHaveBeenCalledTimes(1)
  })

  it.each([
    ['a missing answer', async () => null],
    ['an answer without the field', async () => ({})],
    ['a non-boolean field', async () => ({ needs_setup: 'yes' })],
  ])('counts %s as set up', async (_, status) => {
    const page = startPage({ status })
    expect((await page.open('/')).name).toBe('login')
  })

  // [who, path, route shown, query of the route shown]
  const cases = [
    ['nobody', '/', 'login', {}],
    ['nobody', '/?x=1', 'login', { x: '1' }],
    ['nobody', '/setup', 'login', {}],
    ['nobody', '/login', 'login', {}],
    ['nobody', '/forgot-password', 'forgot-password', {}],
    ['nobody', '/not-authorized', 'not-authorized', {}],
    ['nobody', '/laporan/penjualan?tahun=2024', 'login', { to: '/laporan/penjualan?tahun=2024' }],
    ['nobody', '/penjualan/kasir', 'login', { to: '/penjualan/kasir' }],
    ['nobody', '/abc/def', 'all', {}],
    ['kasir', '/', 'penjualan-kasir', {}],
    ['kasir', '/penjualan', 'penjualan', {}],
    ['kasir', '/penjualan/cek-harga', 'penjualan-cek-harga', {}],
    ['kasir', '/point/tukar-hadiah', 'point-tukar-hadiah', {}],
    ['kasir', '/dashboards/ecommerce', 'not-authorized', {}],
    ['kasir', '/penjualan/retur', 'not-authorized', {}],
    ['kasir', '/penjualan/edit/15', 'not-authorized', {}],
    ['kasir', '/master/user', 'not-authorized', {}],
    ['kasir', '/settings/backup', 'not-authorized', {}],
    ['kasir', '/settings/tentang', 'not-authorized', {}],
    ['kasir', '/login', 'penjualan-kasir', {}],
    ['kasir', '/setup', 'penjualan-kasir', {}],
    ['kasir', '/abc/def', 'all', {}],
    ['admin', '/', 'dashboards-ecommerce', {}],
    ['admin', '/login', 'dashboards-ecommerce', {}],
    ['admin', '/forgot-password', 'dashboards-ecommerce', {}],
    ['admin', '/setup', 'dashboards-ecommerce', {}],
    ['admin', '/laporan/penjualan?tahun=2024', 'laporan-penjualan', { tahun: '2024' }],
    ['admin', '/abc/def', 'all', {}],
  ]
  const users = { nobody: null, kasir: KASIR, admin: ADMIN }

  it.each(cases)('%s opening %s sees %s', async (who, path, name, query) => {
    const route = await startPage({ user: users[who] }).open(path)
    expect(route.name).toBe(name)
    expect(route.query).toEqual(query)
  })

  it('lets an Admin open every route of the table', async () => {
    const page = startPage({ user: ADMIN })
    const names = page.router
      .getRoutes()
      .map(r => r.name)
      .filter(n => typeof n === 'string' && !['login', 'forgot-password', 'setup', 'customer-display'].includes(n))
    for (const name of names) {
      const params = name.endsWith('-id') ? { id: '3' } : name === 'all' ? { all: ['x'] } : {}
      await page.router.push({ name, params })
      expect(page.router.currentRoute.value.name).toBe(name)
    }
  })

  it.each([
    ['an id that is not a number', JSON.stringify({ ...ADMIN, id: 'abc' })],
    ['text that does not parse', '{'],
    ['a level other than Admin or Kasir', JSON.stringify({ ...ADMIN, level: 3 })],
  ])('treats a stored record with %s as signed out, without a redirect loop', async (_, raw) => {
    const page = startPage({ raw })
    expect((await page.open('/')).name).toBe('login')
    expect((await page.open('/login')).name).toBe('login')
  })

  it('follows a sign-out made in another window at the next navigation', async () => {
    const page = startPage({ user: KASIR })
    page.storage.removeItem('userData')
    // This window still holds the Kasir rules, but nobody is signed in any more.
    expect((await page.open('/')).name).toBe('login')
    expect((await page.open('/dashboards/ecommerce')).query).toEqual({ to: '/dashboards/ecommerce' })
  })

  it('asks a screen\'s first request ahead only once the screen may open', async () => {
    askHppFifoAhead.mockClear()
    expect((await startPage({ user: KASIR }).open('/laporan/hpp-fifo')).name).toBe('not-authorized')
    expect((await startPage().open('/laporan/hpp-fifo')).name).toBe('login')
    expect(askHppFifoAhead).not.toHaveBeenCalled()
    expect((await startPage({ user: ADMIN }).open('/laporan/hpp-fifo')).name).toBe('laporan-hpp-fifo')
    expect(askHppFifoAhead).toHaveBeenCalledTimes(1)
  })

  it('passes the id of an edit route to its screen', async () => {
    const page = startPage({ user: ADMIN })
    const route = await page.open('/master/produk/edit/12')
    expect(route.params).toEqual({ id: '12' })
    expect(route.matched.at(-1).props.default).toBe(true)
  })
})

describe('signInReturnPath', () => {
  it.each([
    ['/laporan/penjualan?tahun=2024', '/laporan/penjualan?tahun=2024'],
    ['/', '/'],
    ['laporan', '/'],
    ['', '/'],
    [undefined, '/'],
    [['/a', '/b'], '/'],
  ])('%j leads to %j', (to, path) => {
    expect(signInReturnPath(to)).toBe(path)
  })
})
