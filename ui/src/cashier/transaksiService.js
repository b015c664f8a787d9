// The commands that sales and purchases share on the page (voids among them),
// one function each, and the mapping of cart lines to the lines a sale posts.
import { invoke } from '@/shell/bridge'
import { wholeRupiah } from './cart'

// Cart lines as `CheckoutItem`s, bonus lines included, in cart order.
export const mapItems = cart =>
  cart.map(line => ({
    id_produk: line.id_produk,
    id_satuan: line.id_satuan ?? 1,
    harga_jual: wholeRupiah(line.harga_jual),
    jumlah: wholeRupiah(line.qty),
    subtotal: wholeRupiah(line.subtotal),
    is_bonus: line.is_promo_item === true,
  }))

export const checkout = data => invoke('db_checkout', { data })

export const updatePenjualan = data => invoke('db_update_penjualan', { data })

export const voidPembelian = (actorId, idPembelian, alasan) =>
  invoke('db_void_pembelian', { actorId, idPembelian, alasan })

// Products whose stored stock differs from their stock-in minus stock-out.
export const cekKonsistensiStok = () => invoke('db_cek_konsistensi_stok')

export const voidPenjualan = (actorId, idPenjualan, alasan) =>
  invoke('db_void_penjualan', { actorId, idPenjualan, alasan })
