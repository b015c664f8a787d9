// Commands of the master lists (categories, units, suppliers, members), one
// function each; arguments go to the command unchanged.
import { invoke } from '@/shell/bridge'

export const getKategoriAll = search => invoke('db_get_kategori_all', { search })

// Every category by name ({ id_kategori, nama_kategori }), for filters and choices.
export const getKategoriList = () => invoke('db_get_kategori_list', {})

export const createKategori = (actorId, data) => invoke('db_create_kategori', { actorId, data })

export const updateKategori = (actorId, id, data) => invoke('db_update_kategori', { actorId, id, data })

export const deleteKategori = (actorId, id) => invoke('db_delete_kategori', { actorId, id })

export const getSatuanAll = search => invoke('db_get_satuan_all', { search })

export const createSatuan = (actorId, data) => invoke('db_create_satuan', { actorId, data })

export const updateSatuan = (actorId, id, data) => invoke('db_update_satuan', { actorId, id, data })

export const deleteSatuan = (actorId, id) => invoke('db_delete_satuan', { actorId, id })

// The list commands of the paged tables: useMasterTable sends each its page,
// size, search and sort, and reads { data, total, filtered }.
export const SUPPLIER_LIST_COMMAND = 'db_get_supplier_paginated'

export const MEMBER_LIST_COMMAND = 'db_get_member_paginated'

export const createSupplier = (actorId, data) => invoke('db_create_supplier', { actorId, data })

export const updateSupplier = (actorId, id, data) => invoke('db_update_supplier', { actorId, id, data })

export const deleteSupplier = (actorId, id) => invoke('db_delete_supplier', { actorId, id })

export const createMember = (actorId, data) => invoke('db_create_member', { actorId, data })

export const updateMember = (actorId, id, data) => invoke('db_update_member', { actorId, id, data })

export const deleteMember = (actorId, id) => invoke('db_delete_member', { actorId, id })

// The next free member code, to pre-fill the code of a new member.
export const generateKodeMember = () => invoke('db_generate_kode_member')
