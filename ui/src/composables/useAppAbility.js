// The page's permission object, for components that ask `can`.
import { useAbility } from '@casl/vue'

export const useAppAbility = () => useAbility()
