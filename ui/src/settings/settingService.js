// Commands of the shop settings, one function each.
import { invoke } from '@/shell/bridge'

export const getAllSettings = () => invoke('db_get_all_settings')
export const createSetting = (payload) => invoke('db_create_setting', { payload })
export const updateSetting = (idSetting, payload) => invoke('db_update_setting', { idSetting, payload })
export const deleteSetting = (idSetting) => invoke('db_delete_setting', { idSetting })
export const saveLogoToko = (sourcePath) => invoke('db_save_logo_toko', { sourcePath })

// The product units to label: by a search text, or every unit of given
// products (search null).
export const labelRows = (search, ids) => invoke('db_label_rows', { search, ids })
