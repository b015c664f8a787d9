// Laporan: the commands of the report screens, one wrapper each. Every
// wrapper sends the signed-in user as "actorId" and returns the command's
// promise unchanged. The report reads send their filter through the
// three-year window; the profit-and-loss report and the export send the dates
// as chosen, so older data stays reachable through them.
import { invoke, invokeKept, invokeKeptAhead } from '@/shell/bridge'
import { actorId } from '@/shell/session'
import { clampFilter } from './useBatasData'

export { getUsers } from '@/users/userService'
export { getKategoriList } from '@/master/masterService'

// With chartBy, the answer also carries the recap of that grouping as
// "rekap_grafik", so the screen's figures, table and chart come in one call.
export const getLaporanPenjualan = (filter, groupBy = 'hari', page = 1, limit = 20, chartBy = undefined) =>
  invoke('db_laporan_penjualan', {
    actorId: actorId(),
    filter: clampFilter(filter),
    groupBy,
    page,
    limit,
    ...(chartBy === undefined ? {} : { chartBy }),
  })

export const getLaporanPenjualanDetail = (filter, mode = 'baris', sortBy = 'waktu', sortDir = 'desc', page = 1, limit = 25) =>
  invoke('db_laporan_penjualan_detail', {
    actorId: actorId(),
    filter: clampFilter(filter),
    mode,
    sortBy,
    sortDir,
    page,
    limit,
  })

export const getLaporanLabaKotor = (filter, groupBy = 'hari', bandingkan = true) =>
  invoke('db_laporan_laba_kotor', { actorId: actorId(), filter: clampFilter(filter), groupBy, bandingkan })

export const getLaporanLabaRugi = (filter, sertakanKerugianStok = false, bandingkan = true) =>
  invoke('db_laporan_laba_rugi', { actorId: actorId(), filter, sertakanKerugianStok, bandingkan })

export const getBiayaPaginated = (dateStart, dateEnd, kategori = null, status = 'aktif', page = 1, limit = 20) =>
  invoke('db_get_biaya_paginated', { actorId: actorId(), dateStart, dateEnd, kategori, status, page, limit })

export const createBiaya = data => invoke('db_create_biaya', { actorId: actorId(), data })

export const updateBiaya = (id, data) => invoke('db_update_biaya', { actorId: actorId(), id, data })

export const voidBiaya = (id, alasan) => invoke('db_void_biaya', { actorId: actorId(), id, alasan })

// The dashboard figures; "userId" is the signed-in user and selects that
// user's own sales figures.
export const getDashboard = (userName, month = null) =>
  invoke('get_dashboard', { userId: actorId(), userName, month })

export const getKategoriBiaya = () => invoke('db_get_kategori_biaya', { actorId: actorId() })

export const exportLaporanCsv = (jenis, filter, path, mode = null, sertakanKerugianStok = false) =>
  invoke('db_export_laporan_csv', { actorId: actorId(), jenis, filter, mode, sertakanKerugianStok, path })

// The one wrapper of the sale detail read; the cashier and the sales history import it.
export const getPenjualanDetailFull = idPenjualan => invoke('db_get_penjualan_detail_full', { idPenjualan })

// Akuntansi: the chart and the five statements, read from the derived journal.
export const getAkunList = () => invoke('db_akuntansi_akun', { actorId: actorId() })

export const getJurnal = (dateStart, dateEnd, search = '', page = 1, limit = 100) =>
  invoke('db_akuntansi_jurnal', { actorId: actorId(), dateStart, dateEnd, search, page, limit })

// An account's ledger holds a row per journal line of the period: a month of a
// large shop's cash is tens of thousands, so it is asked a page at a time,
// each page with the count of all rows and the period's balances.
export const getBukuBesar = (kode, dateStart, dateEnd, page, limit) =>
  invoke('db_akuntansi_buku_besar', { actorId: actorId(), kode, dateStart, dateEnd, page, limit })

export const getNeracaSaldo = perTanggal => invoke('db_akuntansi_neraca_saldo', { actorId: actorId(), perTanggal })

export const getLabaRugiAkun = (dateStart, dateEnd) =>
  invoke('db_akuntansi_laba_rugi', { actorId: actorId(), dateStart, dateEnd })

export const getNeraca = perTanggal => invoke('db_akuntansi_neraca', { actorId: actorId(), perTanggal })

// The FIFO cost report, its costing method and the upkeep of its batches. The
// report holds a row per product with stock: its answer stays in a worker,
// which hands the page its head and the rows in view.
const laporanFifo = (dateStart, dateEnd) => ['db_laporan_fifo', { actorId: actorId(), dateStart, dateEnd }]

export const getLaporanFifo = (dateStart, dateEnd) => invokeKept(...laporanFifo(dateStart, dateEnd))

// The same asked ahead, while its screen loads: the screen's own call takes it.
export const getLaporanFifoAhead = (dateStart, dateEnd) => invokeKeptAhead(...laporanFifo(dateStart, dateEnd))

export const getMetodeHpp = () => invoke('db_get_metode_hpp', {})

export const setMetodeHpp = metode => invoke('db_set_metode_hpp', { actorId: actorId(), metode })

export const periksaFifo = () => invoke('db_fifo_periksa', { actorId: actorId() })

export const selaraskanFifo = () => invoke('db_fifo_selaraskan', { actorId: actorId() })

export const bangunUlangFifo = () => invoke('db_fifo_bangun_ulang', { actorId: actorId() })

export const getFifoLayers = idProduk => invoke('db_fifo_layers', { actorId: actorId(), idProduk })
