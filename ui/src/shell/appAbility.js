// The page's one permission object. Start-up gives it the rules of the stored
// session; sign-in and sign-out replace them as a whole.
import { GUEST_RULES, createAppAbility } from './access'

export const appAbility = createAppAbility(GUEST_RULES)
