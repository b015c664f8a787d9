// Commands of the user accounts, one function each.
import { invoke } from '@/shell/bridge'

export const setupStatus = () => invoke('db_setup_status')

export const loginUser = (identifier, password) => invoke('db_login_user', { identifier, password })
