// The purchase form's selling-price dialog: a line's product with every unit
// it sells in, their prices read when it opens, checked against the buying
// prices and saved at once, then carried onto the purchase's lines of that
// product. The form hands in its lines, its notice, its draft keeper and the
// acting user.
import { reactive } from 'vue'
import { failureText } from '@/components/dialogErrors'
import { sellPriceProblem, whole } from './formPembelian'
import { getProductUnitsForPurchase, updateHargaSatuan } from './pembelianService'

export function useSellPrices({ items, say, keepDraft, actorId }) {
  const price = reactive({ open: false, produk: null, units: [], prices: {}, saving: false })

  async function openPrices(line) {
    Object.assign(price, { open: true, produk: { id_produk: line.id_produk, nama_produk: line.nama_produk }, units: [], prices: {} })
    try {
      price.units = (await getProductUnitsForPurchase(line.id_produk)) ?? []
      price.prices = Object.fromEntries(price.units.map(u => [u.id_produk_satuan, u.harga_jual ?? 0]))
    } catch (e) {
      console.error('[pembelian] units:', e)
      say('Gagal memuat satuan', 'error')
      closePrices()
    }
  }

  function closePrices() {
    price.open = false
    keepDraft()
  }

  const tooLow = unit => whole(price.prices[unit.id_produk_satuan]) <= whole(unit.harga_beli)

  async function savePrices() {
    const problem = sellPriceProblem(price.units, price.prices)
    if (problem) {
      say(problem, 'error')
      return
    }
    price.saving = true
    try {
      const list = price.units.map(u => ({ id_produk_satuan: u.id_produk_satuan, harga_jual: whole(price.prices[u.id_produk_satuan]) }))
      await updateHargaSatuan(actorId(), list)
      for (const line of items.value) {
        if (line.id_produk !== price.produk.id_produk) continue
        const unit = price.units.find(u => u.id_satuan === line.id_satuan)
        if (unit) line.harga_jual = whole(price.prices[unit.id_produk_satuan])
      }
      closePrices()
      say('Harga jual diperbarui')
    } catch (e) {
      say(`Gagal simpan harga: ${failureText(e, 'Terjadi kesalahan')}`, 'error')
    } finally {
      price.saving = false
    }
  }

  return { price, openPrices, closePrices, tooLow, savePrices }
}
