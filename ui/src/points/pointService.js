// Commands of the loyalty points and rewards, one function each; the point
// screens and the cashier screen share them. The point commands take no
// acting user: the program checks the caller's level itself.
import { invoke } from '@/shell/bridge'

export const getPointSetting = () => invoke('db_get_point_setting')

export const savePointSetting = data => invoke('db_save_point_setting', { data })

export const getPointInfoMember = idMember => invoke('db_get_point_info_member', { idMember })

export const previewPointDiskon = (idMember, jumlahPoint) => invoke('db_preview_point_diskon', { idMember, jumlahPoint })

export const getPointRiwayat = (idMember, page) => invoke('db_get_point_riwayat', { idMember, page })

export const cleanExpiredPoint = () => invoke('db_clean_expired_point')

export const getPointHadiahList = idMember => invoke('db_get_point_hadiah_list', { idMember: idMember ?? null })

export const savePointHadiah = data => invoke('db_save_point_hadiah', { data })

export const deletePointHadiah = id => invoke('db_delete_point_hadiah', { id })

export const tukarPointHadiah = (idMember, idHadiah) => invoke('db_tukar_point_hadiah', { idMember, idHadiah })

// The counter's member lookup, which the point screens use to pick a member.
export const searchMember = search => invoke('db_search_member', { search })
