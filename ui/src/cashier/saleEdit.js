// The counter's edit of a posted sale: the sale read into the cart (its
// member, point discount, lines with their stock and stored promotion
// discount), saved back as an update, or left unsaved after a confirmation.
// The counter hands in its state, figures and promotion run, and the deps it
// was made with.
import { carryDiskon, editLines, loadedStock } from './cart'
import { savedEditNotice, updateInput } from './payment'
import { errorText } from './usePrint'

export function createSaleEdit({ state, services, display, navigate, actorId, later, notify, total, savings, figures, runPromos }) {
  // The unit rows of every product of the loaded lines; a product whose
  // units cannot be read counts with none.
  async function unitsOf(cart) {
    const ids = [...new Set(cart.map(line => Number(line.id_produk)))]
    const rows = await Promise.all(ids.map(id => services.getProductUnits(id).catch(() => [])))
    return new Map(ids.map((id, i) => [id, Array.isArray(rows[i]) ? rows[i] : []]))
  }

  async function loadEdit() {
    notify('info', 'Memuat data transaksi...')
    // The bar names the id asked for even when no such sale can be read.
    state.kodeEdit = state.editId
    let sale
    try {
      sale = await services.getPenjualanDetailFull(state.editId)
    } catch (e) {
      notify('error', `Gagal memuat transaksi: ${errorText(e)}`)
      state.cart = []
      return false
    }
    state.kodeEdit = sale?.kode_transaksi || state.editId
    if (sale?.status === 'void') {
      notify('error', 'Transaksi ini sudah di-void dan tidak bisa diedit')
      later(() => navigate('/penjualan'), 800)
      return false
    }
    state.member = sale?.id_member
      ? { id_member: sale.id_member, nama: sale.nama_member ?? '', kode_member: sale.kode_member ?? '' }
      : null
    state.pointDigunakan = Number(sale?.point_digunakan) || 0
    state.potonganPoint = Number(sale?.potongan_point) || 0
    const cart = editLines(sale?.items)
    const units = await unitsOf(cart)
    loadedStock(cart, units)
    // The stored promotion discount comes with the sale however the edit was opened.
    carryDiskon(cart, sale?.diskon, units)
    state.cart = cart
    await runPromos()
    notify('success', 'Data transaksi berhasil dimuat')
    return true
  }

  async function saveEdit() {
    if (state.cart.length === 0 || figures.value.kembalian < 0 || state.saving) return false
    state.saving = true
    try {
      const answer = await services.updatePenjualan(
        updateInput({
          actorId: actorId(),
          idPenjualan: state.editId,
          member: state.member,
          total: total.value,
          diskon: savings.value,
          bayar: state.payment.bayar,
          cart: state.cart,
        }),
      )
      display.transactionDone({ bayar: state.payment.bayar })
      state.payment.open = false
      state.cart = []
      state.payment.bayar = 0
      state.member = null
      const notice = savedEditNotice(answer)
      notify(notice.color, notice.text)
      later(() => navigate('/penjualan'), 800)
      return true
    } catch (e) {
      notify('error', `Gagal update: ${errorText(e)}`)
      return false
    } finally {
      state.saving = false
    }
  }

  async function cancelEdit(confirm) {
    const yes = await confirm({
      title: 'Batal Edit?',
      text: 'Perubahan yang sudah dibuat tidak akan disimpan.',
      color: 'warning',
      confirmText: 'Ya, Batal Edit',
      cancelText: 'Lanjut Edit',
    })
    if (yes) navigate('/penjualan')
    return yes
  }

  return { loadEdit, saveEdit, cancelEdit }
}
