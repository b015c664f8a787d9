// The commands that sales and purchases share on the page (voids among them),
// one function each.
import { invoke } from '@/shell/bridge'

export const voidPembelian = (actorId, idPembelian, alasan) =>
  invoke('db_void_pembelian', { actorId, idPembelian, alasan })

// Products whose stored stock differs from their stock-in minus stock-out.
export const cekKonsistensiStok = () => invoke('db_cek_konsistensi_stok')
