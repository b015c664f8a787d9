// Commands of the user accounts, one function each, and the text a refused
// call shows.
import { invoke } from '@/shell/bridge'
import { failureText } from '@/components/dialogErrors'

export const setupStatus = () => invoke('db_setup_status')

export const loginUser = (identifier, password) => invoke('db_login_user', { identifier, password })

export const setupInitialize = data => invoke('db_setup_initialize', { data })

export const getUsers = actorId => invoke('db_get_users', { actorId })

export const createUser = (actorId, data) => invoke('db_create_user', { actorId, data })

export const updateUser = (actorId, id, data) => invoke('db_update_user', { actorId, id, data })

export const setUserActive = (actorId, id, active) => invoke('db_set_user_active', { actorId, id, active })

export const resetUserPassword = (actorId, id, newPassword) =>
  invoke('db_reset_user_password', { actorId, id, newPassword })

export const deleteUser = (actorId, id) => invoke('db_delete_user', { actorId, id })

export const changePassword = (userId, oldPassword, newPassword) =>
  invoke('db_change_password', { userId, oldPassword, newPassword })

export const recoverAdminPassword = (identifier, recoveryKey, newPassword) =>
  invoke('db_recover_admin_password', { identifier, recoveryKey, newPassword })

export const getRecoveryKeyStatus = actorId => invoke('db_recovery_key_status', { actorId })

export const regenerateRecoveryKey = (actorId, password) => invoke('db_regenerate_recovery_key', { actorId, password })

// Native refusals arrive as text and are shown unchanged.
export function errorText(error, fallback = 'Terjadi kesalahan') {
  return failureText(error, fallback)
}
