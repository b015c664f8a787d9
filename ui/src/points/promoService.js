// Commands of the promotion screen, one function each. The writes name the
// acting user; the product units come from the counter's own command.
import { invoke } from '@/shell/bridge'

export { getProductUnits } from '@/cashier/kasirService'

export const getPromos = (search, filterStatus) => invoke('db_get_promos', { search, filterStatus })

export const getPromoDetail = promoId => invoke('db_get_promo_detail', { promoId })

export const generateKodePromo = () => invoke('db_generate_kode_promo')

export const searchProdukPromo = search => invoke('db_search_produk_promo', { search })

export const savePromo = (actorId, data) => invoke('db_save_promo', { actorId, data })

export const setPromoActive = (actorId, id, active) => invoke('db_set_promo_active', { actorId, id, active })

export const deletePromo = (actorId, id) => invoke('db_delete_promo', { actorId, id })
