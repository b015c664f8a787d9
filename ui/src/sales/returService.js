// ReturDialog: the sales-return commands, one function each. Every call sends
// the signed-in user as "actorId".
import { invoke } from '@/shell/bridge'
import { actorId } from '@/shell/session'

export const getKandidatRetur = idPenjualan => invoke('db_get_kandidat_retur', { actorId: actorId(), idPenjualan })

export const createRetur = (idPenjualan, alasan, items) =>
  invoke('db_create_retur', { data: { actor_id: actorId(), id_penjualan: idPenjualan, alasan, items } })

export const batalRetur = (idRetur, alasan) => invoke('db_batal_retur', { actorId: actorId(), idRetur, alasan })

export const getReturPaginated = (dateStart, dateEnd, search = '', status = null, page = 1, limit = 20) =>
  invoke('db_get_retur_paginated', { actorId: actorId(), dateStart, dateEnd, search, status, page, limit })

export const getReturDetail = idRetur => invoke('db_get_retur_detail', { actorId: actorId(), idRetur })
