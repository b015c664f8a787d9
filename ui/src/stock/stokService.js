// Stok: the stock commands, one wrapper each. Every wrapper sends the
// signed-in user as "actorId" and returns the command's promise unchanged, so
// a refusal arrives as the command's own text.
import { invoke } from '@/shell/bridge'
import { actorId } from '@/shell/session'

export const getStokList = (search = '', idKategori = null, page = 1, limit = 50) =>
  invoke('db_get_stok_list', { actorId: actorId(), search, idKategori, page, limit })

export const getKartuStok = (idProduk, dateStart, dateEnd) =>
  invoke('db_kartu_stok', { actorId: actorId(), idProduk, dateStart, dateEnd })

export const postStokOpname = (items, catatan = null) =>
  invoke('db_stok_opname', { actorId: actorId(), items, catatan })

export const getStokMenipis = (limit = 10) => invoke('db_get_stok_menipis', { actorId: actorId(), limit })

export const setStokMinimum = nilai => invoke('db_set_stok_minimum', { actorId: actorId(), nilai })

// One page of the movement log of every product, newest first.
export const getMutasiStok = ({ dateStart, dateEnd, search, arah, sumber, page, limit }) =>
  invoke('db_mutasi_stok', { actorId: actorId(), dateStart, dateEnd, search, arah, sumber, page, limit })
