import { describe, expect, it, vi } from 'vitest'
import { actorIdOf, createAuth, roleName } from './session'
import { GUEST_RULES, createAppAbility } from './access'
import { memoryStorage } from '@/testing/memoryStorage'

const WRONG = 'Email/username atau password salah'

function setUpAuth(initial = {}, login = vi.fn()) {
  const storage = memoryStorage(initial)
  const ability = createAppAbility(GUEST_RULES)
  const dropTicket = vi.fn()
  const auth = createAuth({ storage, ability, login, dropTicket })
  return { storage, ability, dropTicket, auth, login }
}

describe('roleName', () => {
  it.each([
    [1, 'Admin'],
    ['1', 'Admin'],
    [2, 'Kasir'],
    ['2', 'Kasir'],
    [3, 'User'],
    [0, 'User'],
    [null, 'User'],
    [undefined, 'User'],
    ['abc', 'User'],
  ])('level %j is %s', (level, name) => {
    expect(roleName(level)).toBe(name)
  })
})

describe('actorIdOf', () => {
  it.each([
    [7, 7],
    ['7', 7],
    [null, 0],
    [undefined, 0],
    ['', 0],
    ['abc', 0],
  ])('sends %j as %j', (userId, sent) => {
    expect(actorIdOf(userId)).toBe(sent)
  })
})

describe('useAuth', () => {
  it('starts from the stored record', () => {
    const record = { id: 5, name: 'Budi', email: null, username: 'budi', level: 2 }
    const { auth } = setUpAuth({ userData: JSON.stringify(record) })
    expect(auth.user.value).toEqual(record)
    expect(auth.isLoggedIn.value).toBe(true)
    expect(auth.userId.value).toBe(5)
    expect(auth.userName.value).toBe('Budi')
    expect(auth.role.value).toBe('Kasir')
    expect(auth.isAdmin.value).toBe(false)
    expect(auth.current()).toEqual(record)
  })

  it('starts signed out without a usable record', () => {
    const { auth } = setUpAuth({ userData: '{"id":"abc","level":1}' })
    expect(auth.user.value).toBeNull()
    expect(auth.userId.value).toBeNull()
    expect(auth.userName.value).toBe('')
    expect(auth.role.value).toBe('User')
  })

  it('signs in with the identifier trimmed and the password unchanged', async () => {
    const answer = { id: 3, name: 'Ani', email: 'ani@toko.id', username: 'ani', level: 1 }
    const { auth, login, storage, ability } = setUpAuth({}, vi.fn(async () => answer))
    const kept = await auth.login('  ani  ', ' rahasia ')
    expect(login).toHaveBeenCalledWith('ani', ' rahasia ')
    expect(kept).toEqual(answer)
    expect(JSON.parse(storage.getItem('userData'))).toEqual(answer)
    expect(Object.keys(JSON.parse(storage.getItem('userData')))).toEqual(['id', 'name', 'email', 'username', 'level'])
    expect(auth.isAdmin.value).toBe(true)
    expect(ability.can('read', 'Dashboard')).toBe(true)
  })

  it('sends an absent identifier as empty text', async () => {
    const { auth, login } = setUpAuth({}, vi.fn(async () => Promise.reject(WRONG)))
    await expect(auth.login(undefined, 'x')).rejects.toBe(WRONG)
    expect(login).toHaveBeenCalledWith('', 'x')
  })

  it('changes nothing when the sign-in is refused', async () => {
    const before = JSON.stringify({ id: 9, name: 'Old', email: null, username: null, level: 2 })
    const { auth, storage, ability } = setUpAuth({ userData: before }, vi.fn(async () => Promise.reject(WRONG)))
    ability.update([{ action: 'read', subject: 'Kasir' }])
    await expect(auth.login('ani', 'salah')).rejects.toBe(WRONG)
    expect(storage.getItem('userData')).toBe(before)
    expect(auth.userId.value).toBe(9)
    expect(ability.can('read', 'Kasir')).toBe(true)
  })

  it('stores an answer without email and username with both null', async () => {
    const { auth, storage } = setUpAuth({}, vi.fn(async () => ({ id: 4, name: 'Kasir 1', level: 2, extra: 'x' })))
    await auth.login('kasir1', 'pw')
    expect(JSON.parse(storage.getItem('userData'))).toEqual({ id: 4, name: 'Kasir 1', email: null, username: null, level: 2 })
  })

  it('gives a Kasir the Kasir rules only', () => {
    const { auth, ability } = setUpAuth()
    auth.setUser({ id: 2, name: 'Budi', level: 2 })
    expect(ability.can('read', 'Kasir')).toBe(true)
    expect(ability.can('read', 'Dashboard')).toBe(false)
  })

  it('signs out completely', () => {
    const { auth, storage, ability, dropTicket } = setUpAuth({ userAbilities: '[]' })
    auth.setUser({ id: 1, name: 'Ani', level: 1 })
    auth.logout()
    expect(storage.getItem('userData')).toBeNull()
    expect(storage.getItem('userAbilities')).toBeNull()
    expect(dropTicket).toHaveBeenCalledTimes(1)
    expect(auth.user.value).toBeNull()
    expect(auth.userId.value).toBeNull()
    expect(actorIdOf(auth.userId.value)).toBe(0)
    expect(ability.can('read', 'Dashboard')).toBe(false)
    expect(ability.can('read', 'Auth')).toBe(true)
  })
})
