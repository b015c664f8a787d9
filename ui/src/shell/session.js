// The signed-in user of this window, sign-in and sign-out, and the acting-user
// id that service modules send with their commands.
import { computed, shallowRef } from 'vue'
import { ABILITIES_KEY, GUEST_RULES, LEVEL_ADMIN, LEVEL_KASIR, SESSION_KEY, levelOf, readStoredUser, rulesForLevel } from './access'
import { appAbility } from './appAbility'
import { dropActorTicket } from './bridge'
import { loginUser } from '@/users/userService'

export function roleName(level) {
  const n = Number(level)
  if (n === LEVEL_ADMIN) return 'Admin'
  if (n === LEVEL_KASIR) return 'Kasir'
  return 'User'
}

// The id a command receives as "actorId": a number, 0 when nobody is signed in.
export function actorIdOf(userId) {
  if (userId === null || userId === undefined || userId === '') return 0
  const n = Number(userId)
  return Number.isFinite(n) ? n : 0
}

// The session state over the given storage, permission object and commands;
// the page uses the one made by `useAuth`, tests make their own.
export function createAuth({ storage, ability, login: loginCommand, dropTicket = () => {} }) {
  const user = shallowRef(readStoredUser(storage))

  const isLoggedIn = computed(() => user.value !== null)
  const userId = computed(() => user.value?.id ?? null)
  const userName = computed(() => user.value?.name ?? '')
  const level = computed(() => levelOf(user.value))
  const isAdmin = computed(() => level.value === LEVEL_ADMIN)
  const role = computed(() => roleName(user.value?.level))

  function setUser(record) {
    const kept = {
      id: record.id,
      name: record.name,
      email: record.email ?? null,
      username: record.username ?? null,
      level: record.level,
    }
    storage.setItem(SESSION_KEY, JSON.stringify(kept))
    user.value = kept
    ability.update(rulesForLevel(kept.level))
    return kept
  }

  async function login(identifier, password) {
    const answer = await loginCommand(String(identifier ?? '').trim(), password)
    return setUser(answer)
  }

  function logout() {
    storage.removeItem(SESSION_KEY)
    storage.removeItem(ABILITIES_KEY)
    dropTicket()
    user.value = null
    ability.update([...GUEST_RULES])
  }

  return {
    user,
    isLoggedIn,
    userId,
    userName,
    level,
    isAdmin,
    role,
    setUser,
    login,
    logout,
    current: () => user.value,
  }
}

let auth = null

export function useAuth() {
  if (!auth) {
    auth = createAuth({
      storage: window.localStorage,
      ability: appAbility,
      login: loginUser,
      dropTicket: dropActorTicket,
    })
  }
  return auth
}

// The acting user of this window for the commands that need one.
export function actorId() {
  return actorIdOf(useAuth().userId.value)
}
