// The sales-history reads, one function each. They take no acting user: a
// cashier's own view is the `idUser` filter the screen sends.
import { invoke } from '@/shell/bridge'

export const getPenjualanPaginated = ({ page, limit, dateStart, dateEnd, sortDir, status, idUser }) =>
  invoke('db_get_penjualan_paginated', { page, limit, dateStart, dateEnd, sortDir, status, idUser })

export const getPenjualanSummary = ({ dateStart, dateEnd, idUser }) =>
  invoke('db_get_penjualan_summary', { dateStart, dateEnd, idUser })

export const getPenjualanDetailById = idPenjualan => invoke('db_get_penjualan_detail_by_id', { idPenjualan })

export const getPenjualanDetails = idPenjualan => invoke('db_get_penjualan_details', { idPenjualan })
