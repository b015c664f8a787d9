// Commands of the shop settings, one function each.
import { invoke } from '@/shell/bridge'

export const getAllSettings = () => invoke('db_get_all_settings')
