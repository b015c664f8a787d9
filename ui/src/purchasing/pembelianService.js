// Commands of purchasing and credit, one function each; arguments go to the
// command unchanged. The purchase void is the shared sale and purchase
// module's (cashier/transaksiService.js).
import { invoke } from '@/shell/bridge'

export const getPembelianPaginated = args => invoke('db_get_pembelian_paginated', args)

export const getPembelianSummary = (dateStart, dateEnd) => invoke('db_get_pembelian_summary', { dateStart, dateEnd })

export const getPembelianDetailById = idPembelian => invoke('db_get_pembelian_detail_by_id', { idPembelian })

export const getPembelianDetail = idPembelian => invoke('db_get_pembelian_detail', { idPembelian })

export const generateNoFaktur = () => invoke('db_generate_no_faktur')

export const searchSupplier = search => invoke('db_search_supplier', { search })

export const searchProdukPembelian = search => invoke('db_search_produk_pembelian', { search })

export const getProductUnitsForPurchase = idProduk => invoke('db_get_product_units_for_purchase', { idProduk })

export const updateHargaSatuan = (actorId, items) => invoke('db_update_harga_satuan', { actorId, items })

export const insertPembelian = args => invoke('db_insert_pembelian', args)

export const updatePembelian = (idPembelian, args) => invoke('db_update_pembelian', { idPembelian, ...args })

export const getTagihan = (actorId, jenis, search, status, page, limit) =>
  invoke('db_get_tagihan', { actorId, jenis, search, status, page, limit })

export const getTagihanDetail = (actorId, jenis, idRef) => invoke('db_get_tagihan_detail', { actorId, jenis, idRef })

export const bayarTagihan = (actorId, jenis, idRef, jumlah, tanggal, catatan) =>
  invoke('db_bayar_tagihan', { actorId, jenis, idRef, jumlah, tanggal, catatan })

export const batalBayarTagihan = (actorId, id, alasan) => invoke('db_batal_bayar_tagihan', { actorId, id, alasan })
