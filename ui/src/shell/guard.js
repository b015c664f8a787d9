// The navigation guard and the redirect of "/": first-run setup, sign-in
// with a return path, and the not-authorized screen.
import { LEVEL_ADMIN, LEVEL_KASIR, canOpen, levelOf } from './access'

export const CUSTOMER_DISPLAY_PATH = '/customer-display'

// Where "/" leads for the stored session record (or null).
export function homeLocation(storedUser, to) {
  const level = storedUser ? levelOf(storedUser) : 0
  if (level === LEVEL_ADMIN) return { name: 'dashboards-ecommerce' }
  if (level === LEVEL_KASIR) return { name: 'penjualan-kasir' }
  return { name: 'login', query: to?.query ?? {} }
}

// Builds the guard: given the resolved target, answers true (go on) or the
// location to go to instead.
//   checkSetupNeeded: async () => boolean
//   readUser: () => stored session record or null, read at every navigation
//   ability: the page's permission object
export function createGuard({ checkSetupNeeded, readUser, ability }) {
  return async function guard(to) {
    if (to.path === CUSTOMER_DISPLAY_PATH || to.name === 'customer-display') return true

    if (await checkSetupNeeded()) return to.name === 'setup' ? true : { name: 'setup' }
    if (to.name === 'setup') return { name: 'login' }

    const signedIn = readUser() !== null
    if (canOpen(ability, to)) {
      if (to.meta?.redirectIfLoggedIn && signedIn) return { path: '/' }
      return true
    }
    if (signedIn) return { name: 'not-authorized' }
    return { name: 'login', query: { to: to.fullPath } }
  }
}

// Where the sign-in screen goes after a successful sign-in: the "to" the guard
// handed it when that is a path of this page, else "/".
export function signInReturnPath(to) {
  return typeof to === 'string' && to.startsWith('/') ? to : '/'
}
