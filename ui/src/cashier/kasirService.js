// The counter's commands, one function each: the product and member lookups,
// the price check, held carts and today's figures. The member search lives
// with the point commands (pointService); the sale itself with Transaksi.
import { invoke } from '@/shell/bridge'

export const getMemberByCode = kode => invoke('db_get_member_by_code', { kode })

export const queryProducts = search => invoke('db_query_products', { search })

export const findProductByBarcode = barcode => invoke('db_find_product_by_barcode', { barcode })

export const getProductUnits = idProduk => invoke('db_get_product_units', { idProduk })

export const queryCekHarga = search => invoke('db_query_cek_harga', { search })

export const savePending = (cartJson, namaMember, catatan, total) =>
  invoke('db_save_pending', { cartJson, namaMember, catatan, total })

export const getPendingList = () => invoke('db_get_pending_list')

export const loadPending = pendingId => invoke('db_load_pending', { pendingId })

export const deletePending = pendingId => invoke('db_delete_pending', { pendingId })

export const getTodayStats = () => invoke('db_get_today_stats')

export const getTopProducts = (limit = 5) => invoke('db_get_top_products', { limit })

export const getActivePromos = () => invoke('db_get_active_promos')

export const getProductDetailForBonus = (idProduk, idSatuan) =>
  invoke('db_get_product_detail_for_bonus', { idProduk, idSatuan })

export const openCustomerDisplay = () => invoke('open_customer_display')

export const closeCustomerDisplay = () => invoke('close_customer_display')
