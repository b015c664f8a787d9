// The purchase form's item entry: the product picked from the search, its
// units, the quantity and buying price typed, and the line they make added
// to the purchase (merged into one of the same product and unit, and lit a
// moment as it lands). The form hands in its lines, its field errors, its
// notice, its focus step and the entry's fields (`produk`, `satuan`, `qty`).
import { computed, reactive, ref } from 'vue'
import { addLineProblem, mergeLine, whole } from './formPembelian'
import { getProductUnitsForPurchase } from './pembelianService'

export function useLineEntry({ items, errors, say, focusTo, fields }) {
  const add = reactive({ produk: null, produkText: '', units: [], satuanId: null, qty: 1, hargaBeli: null })
  const freshRows = ref(new Set())
  const unitItems = computed(() =>
    add.units.map(u => ({ title: `${u.nama_satuan} (isi: ${u.konversi})`, value: u.id_satuan })),
  )

  function resetProduct() {
    add.produk = null
    add.units = []
    add.satuanId = null
  }

  async function pickProduct(p) {
    add.produk = p
    add.produkText = p.nama_produk
    errors.produk = ''
    try {
      add.units = (await getProductUnitsForPurchase(p.id_produk)) ?? []
    } catch (e) {
      console.error('[pembelian] units:', e)
      add.units = []
    }
    if (add.units.length === 1) chooseUnit(add.units[0].id_satuan)
    else focusTo(fields.satuan, fields.produk)
  }

  function chooseUnit(idSatuan) {
    add.satuanId = idSatuan
    const unit = add.units.find(u => u.id_satuan === idSatuan)
    if (!unit) return
    errors.satuan = ''
    add.hargaBeli = unit.harga_beli ?? null
    add.qty = 1
    focusTo(fields.qty, [fields.produk, fields.satuan])
  }

  function addLine() {
    const unit = add.units.find(u => u.id_satuan === add.satuanId)
    const problem = addLineProblem({ produk: add.produk, satuan: unit, qty: add.qty, hargaBeli: add.hargaBeli })
    Object.assign(errors, { produk: '', satuan: '', qty: '', hargaBeli: '' })
    if (problem) {
      const [text, field, note] = problem
      errors[field] = note
      say(text, 'error')
      return
    }
    const line = {
      id_produk: add.produk.id_produk,
      nama_produk: add.produk.nama_produk,
      id_satuan: unit.id_satuan,
      nama_satuan: unit.nama_satuan,
      konversi: unit.konversi,
      id_produk_satuan: unit.id_produk_satuan,
      qty: whole(add.qty),
      harga_beli: whole(add.hargaBeli),
      harga_jual: unit.harga_jual,
      harga_jual_lama: unit.harga_jual,
    }
    const { items: next, merged } = mergeLine(items.value, line)
    items.value = next
    if (merged) say('Qty ditambah ke item yang sudah ada', 'info')
    const key = `${line.id_produk}:${line.id_satuan}`
    freshRows.value = new Set([...freshRows.value, key])
    setTimeout(() => {
      const rest = new Set(freshRows.value)
      rest.delete(key)
      freshRows.value = rest
    }, 600)
    add.produkText = ''
    resetProduct()
    add.qty = 1
    add.hargaBeli = null
    focusTo(fields.produk, true)
  }

  return { add, freshRows, unitItems, resetProduct, pickProduct, chooseUnit, addLine }
}
