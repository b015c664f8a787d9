import { setupStatus } from '@/users/userService'

// Whether the first-run setup is still needed. Once the answer is "no" it
// stays so for the life of the page and the command is not asked again.

export function createSetupStatus(askStatus, log = console) {
  let needed = null // unknown until the first answer

  async function checkSetupNeeded() {
    if (needed === false) return false
    try {
      const answer = await askStatus()
      needed = answer?.needs_setup === true
    } catch (e) {
      // A failing check must not hold anybody on the setup screen.
      log.error('db_setup_status gagal:', e)
      needed = false
    }
    return needed
  }

  function markSetupDone() {
    needed = false
  }

  return { checkSetupNeeded, markSetupDone }
}

// This window's status, asked through the user accounts' commands.
const pageStatus = createSetupStatus(() => setupStatus())

export const checkSetupNeeded = () => pageStatus.checkSetupNeeded()

// Called by the first-run setup screen as soon as setup has succeeded.
export const markSetupDone = () => pageStatus.markSetupDone()
