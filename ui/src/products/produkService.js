// Commands of the product screens, one function each; arguments go to the
// command unchanged and the promise is the command's own.
import { invoke } from '@/shell/bridge'

// The list command of the product table: useMasterTable sends it the page,
// size, search, sort and filters, and reads { data, total, filtered }.
export const PRODUK_LIST_COMMAND = 'db_get_products_paginated'

export const getProdukDetail = id => invoke('db_get_produk_detail', { id })

export const generateKodeProduk = () => invoke('db_generate_kode_produk', {})

export const checkKodeProduk = (kode, excludeId = 0) => invoke('db_check_kode_produk', { kode, excludeId })

export const createProduk = (actorId, data) => invoke('db_create_produk', { actorId, data })

export const updateProduk = (actorId, id, data) => invoke('db_update_produk', { actorId, id, data })

export const deleteProduk = (actorId, id) => invoke('db_delete_produk', { actorId, id })

export const setProdukActive = (actorId, id, active) => invoke('db_set_produk_active', { actorId, id, active })

export const adjustStok = (actorId, data) => invoke('db_adjust_stok', { actorId, data })

export const saveProdukFoto = (actorId, idProduk, sourcePath) =>
  invoke('db_save_produk_foto', { actorId, idProduk, sourcePath })

export const deleteProdukFoto = (actorId, idProduk) => invoke('db_delete_produk_foto', { actorId, idProduk })

// One page of recorded price changes, newest first (Admin only).
export const getRiwayatHarga = ({ actorId, dateStart, dateEnd, search, tipe, page, limit }) =>
  invoke('db_riwayat_harga', { actorId, dateStart, dateEnd, search, tipe, idProduk: null, page, limit })
