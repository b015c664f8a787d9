import { beforeEach, describe, expect, it, vi } from 'vitest'
import { ref } from 'vue'
import { invoke } from '@/shell/bridge'
import { memoryStorage } from '@/testing/memoryStorage'
import { idDariQuery, qtyBersih, tanggalPendek, useCetakLabel } from './useCetakLabel'

vi.mock('@/shell/bridge', () => ({ invoke: vi.fn(), convertFileSrc: (p) => p }))

const baris = (over = {}) => ({
  id_produk: 7,
  id_satuan: 1,
  nama: 'Kopi Susu',
  kode_induk: 'KP-01',
  kode_satuan: '2000000000015',
  satuan: 'PCS',
  konversi: 1,
  harga_jual: 15000,
  diskon: 0,
  stok_dasar: 30,
  ...over,
})

const PCS = baris()
const DUS = baris({ id_satuan: 2, satuan: 'DUS', konversi: 12, harga_jual: 170000, kode_satuan: 'KP-DUS' })
const TEH = baris({ id_produk: 9, id_satuan: 1, nama: 'Teh Botol', kode_satuan: 'TEH-1', harga_jual: 4000 })

// The bridge as the label screen sees it: units by search or ids, and the
// lines of purchase 42.
function bridge({ pembelian = [] } = {}) {
  const units = [PCS, DUS, TEH]
  invoke.mockImplementation(async (name, args) => {
    if (name === 'db_label_rows') {
      if (args.ids) return units.filter((u) => args.ids.includes(u.id_produk))
      return units.filter((u) => u.nama.toLowerCase().includes(args.search.toLowerCase()))
    }
    if (name === 'db_get_pembelian_detail_by_id') return args.idPembelian === 42 ? pembelian : []
    throw new Error(`unexpected ${name}`)
  })
}

const layar = (storage = memoryStorage()) =>
  useCetakLabel({ storage, toko: ref('Toko Uji'), hariIni: new Date(2026, 9, 21) })

const item = (key, over = {}) => ({ key, id_produk: 1, id_satuan: 1, nama: key, stok: 3, qty: 1, ...over })

beforeEach(() => {
  invoke.mockReset()
  bridge()
})

describe('the label list', () => {
  it.each([
    ['the same unit twice raises its quantity', [['a'], ['a']], [['a', 2]]],
    ['n is added to the quantity', [['a'], ['a', 5]], [['a', 6]]],
    ['a new unit takes n', [['a', 4]], [['a', 4]]],
    ['a new unit without n keeps its own quantity', [['a', undefined, 7]], [['a', 7]]],
    ['two units are two rows', [['a'], ['b']], [['a', 1], ['b', 1]]],
  ])('tambah: %s', (_, calls, expected) => {
    const { S, tambah } = layar()
    for (const [key, n, own] of calls) tambah(item(key, own === undefined ? {} : { qty: own }), n)
    expect(S.items.map((it) => [it.key, it.qty])).toEqual(expected)
  })

  it.each([
    [3.4, 3],
    [3.5, 4],
    [-2, 0],
    [99999, 5000],
    ['12', 12],
    ['abc', 0],
    ['', 0],
    [null, 0],
    [NaN, 0],
  ])('setQty(%j) keeps %d', (v, expected) => {
    const { S, tambah, setQty } = layar()
    tambah(item('a'))
    setQty(0, v)
    expect(S.items[0].qty).toBe(expected)
    expect(qtyBersih(v)).toBe(expected)
  })

  it('sets every quantity to 1 or to the stock clamped, removes and empties', () => {
    const { S, tambah, qtySatu, qtyStok, hapusItem, kosongkan, totalLabel } = layar()
    tambah(item('a', { stok: 12 }), 4)
    tambah(item('b', { stok: 9000 }), 2)
    tambah(item('c', { stok: 0 }), 3)
    expect(totalLabel.value).toBe(9)
    qtyStok()
    expect(S.items.map((it) => it.qty)).toEqual([12, 5000, 0])
    qtySatu()
    expect(S.items.map((it) => it.qty)).toEqual([1, 1, 1])
    hapusItem(1)
    expect(S.items.map((it) => it.key)).toEqual(['a', 'c'])
    kosongkan()
    expect(S.items).toEqual([])
  })

  it('changes a row to another unit of its product, keeping the quantity', async () => {
    const { S, muatProduk, ubahSatuan } = layar()
    await muatProduk([7])
    ubahSatuan(0, 2)
    expect(S.items[0]).toMatchObject({ key: '7-2', satuan: 'DUS', qty: 1, harga: 170000 })
    expect(S.items[0].opsi.map((o) => o.key)).toEqual(['7-1', '7-2'])
  })
})

describe('loading products', () => {
  it.each([
    ['3,abc,0,5', [3, 5]],
    [' 7 , 9 ', [7, 9]],
    ['-4,2.5,1e3', []],
    ['', []],
    [undefined, []],
  ])('the query "produk" %j gives the ids %j', (query, ids) => {
    expect(idDariQuery(query)).toEqual(ids)
  })

  it('loads one row per product, its first unit, with the units to choose from', async () => {
    const { S, muatProduk } = layar()
    await muatProduk([7, 9])
    expect(S.items.map((it) => [it.key, it.qty, it.opsi.length])).toEqual([
      ['7-1', 1, 2],
      ['9-1', 1, 1],
    ])
  })

  it('sums the lines of a purchase per unit and skips a unit the product has not', async () => {
    bridge({
      pembelian: [
        { id_produk: 7, nama_satuan: 'pcs', jumlah: 10 },
        { id_produk: 9, nama_satuan: 'PCS', jumlah: '4' },
        { id_produk: 7, nama_satuan: 'PCS', jumlah: 5 },
        { id_produk: 7, nama_satuan: 'KARTON', jumlah: 3 },
        { id_produk: 7, nama_satuan: 'DUS', jumlah: 2 },
      ],
    })
    const { S, muatPembelian } = layar()
    await muatPembelian(42)
    expect(S.items.map((it) => [it.key, it.qty])).toEqual([
      ['7-1', 15],
      ['9-1', 4],
      ['7-2', 2],
    ])
  })

  it('searches from two characters on, one entry per product', async () => {
    const { cari } = layar()
    expect(await cari(' k ')).toEqual([])
    expect(invoke).not.toHaveBeenCalled()
    const found = await cari(' kopi ')
    expect(found.map((e) => [e.key, e.opsi.length])).toEqual([['7-1', 2]])
    expect(invoke).toHaveBeenCalledWith('db_label_rows', { search: 'kopi', ids: null })
  })
})

const tinggiNama = (S) => S.elemen.find((e) => e.isi === '{nama}').h

describe('paper and designs', () => {
  it('starts on the 50 × 30 roll with the built-in goods design', () => {
    const { S, daftarDesain, presetCocok } = layar()
    expect(S.pilihan).toBe('b:bawaan-nama-barcode-harga')
    expect(S.elemen.map((e) => e.isi)).toEqual(['{nama}', '{kode}', '{harga}'])
    expect(presetCocok.value).toBe('rol-50x30-1')
    expect(daftarDesain.value.map((d) => d.title)).toEqual([
      'Barcode saja (bawaan)',
      'Nama + barcode + harga (bawaan)',
      'Toko + nama + barcode + harga (bawaan)',
    ])
  })

  it('rebuilds a built-in design for a new size until the editor changed it', () => {
    const { S, setKertas, setElemenDariEditor, pakaiPreset, pilihDesain } = layar()
    setKertas({ label_h: 40 })
    expect(tinggiNama(S)).toBeCloseTo(0.28 * 37)
    const edited = S.elemen.map((e) => ({ ...e, x: 3 }))
    setElemenDariEditor(edited)
    expect(S.kotor).toBe(true)
    pakaiPreset('rol-32x19-1')
    expect(S.kertas).toMatchObject({ label_w: 32, label_h: 19 })
    expect(S.elemen).toEqual(edited)
    pilihDesain(S.pilihan)
    expect(S.kotor).toBe(false)
    expect(tinggiNama(S)).toBeCloseTo(0.28 * 17)
  })

  it('keeps the offsets and the continuous roll when a preset is chosen', () => {
    const { S, setKertas, pakaiPreset, presetCocok } = layar()
    setKertas({ offset_x: 1.5, offset_y: -0.5, kontinu: true, label_w: 51 })
    expect(presetCocok.value).toBe('kustom')
    pakaiPreset('rol-33x15-2')
    expect(S.kertas).toMatchObject({ label_w: 33, kolom: 2, gap_x: 2, offset_x: 1.5, offset_y: -0.5, kontinu: true })
    expect(presetCocok.value).toBe('rol-33x15-2')
  })

  it('stores, marks the default, chooses it on the next opening and deletes it', () => {
    const storage = memoryStorage()
    const first = layar(storage)
    first.setElemenDariEditor([{ tipe: 'garis', x: 0, y: 0, w: 24.5, h: 15 }])
    first.S.bawaanToko = true
    const record = first.simpan('Garis saja', true)
    expect(first.S.pilihan).toBe(`t:${record.id}`)
    expect(first.S.kotor).toBe(false)
    expect(first.daftarDesain.value[0].title).toBe('Garis saja ★')

    const again = layar(storage)
    expect(again.S.pilihan).toBe(`t:${record.id}`)
    expect(again.S.elemen).toMatchObject([{ tipe: 'garis', w: 24.5, h: 15 }])
    expect(again.S.bawaanToko).toBe(true)

    // Storing a stored design again keeps its id and name.
    again.S.bawaanToko = false
    again.simpan('Nama lain', false)
    expect(again.S.saved.map((d) => [d.id, d.nama, d.is_default])).toEqual([[record.id, 'Garis saja', false]])

    expect(again.hapusDesain()).toBe(true)
    expect(again.S.saved).toEqual([])
    expect(again.S.pilihan).toBe('b:bawaan-nama-barcode-harga')
    expect(again.hapusDesain()).toBe(false)
  })

  it('a new default unmarks the other default of its kind only', () => {
    const storage = memoryStorage()
    const s = layar(storage)
    s.S.bawaanToko = true
    const a = s.simpan('A', true)
    s.setJenis('rak')
    s.S.bawaanToko = true
    const rak = s.simpan('Rak', true)
    s.setJenis('produk')
    expect(s.S.pilihan).toBe(`t:${a.id}`)
    s.S.bawaanToko = true
    const b = s.simpan('B', true)
    expect(s.S.saved.map((d) => [d.id, d.is_default])).toEqual([
      [a.id, false],
      [rak.id, true],
      [b.id, true],
    ])
  })

  it('a shelf label chooses the built-in shelf design', () => {
    const { S, setJenis, daftarDesain } = layar()
    setJenis('rak')
    expect(S.pilihan).toBe('b:bawaan-rak-standar')
    expect(daftarDesain.value).toHaveLength(3)
  })
})

describe('what the screen shows', () => {
  it('shows the sample with the shop name while the list is empty', () => {
    const { info, contohData, pratinjauHtml } = layar()
    expect(info.value).toBe('Contoh tampilan. Tambahkan produk untuk mencetak.')
    expect(contohData.value).toMatchObject({ nama: 'Kopi Susu Botol 250 ml', toko: 'Toko Uji' })
    expect(pratinjauHtml.value).toContain('Kopi Susu Botol 250 ml')
  })

  it.each([
    ['one page', 'rol-50x30-1', 1, '1 label · 1 halaman'],
    ['a roll of 3 across', 'rol-33x15-3', 7, '7 label · 3 halaman (pratinjau halaman pertama)'],
    ['a sheet', 'a4-3x8', 25, '25 label · 2 halaman (pratinjau halaman pertama)'],
  ])('counts labels and pages: %s', (_, preset, qty, expected) => {
    const { tambah, pakaiPreset, info } = layar()
    pakaiPreset(preset)
    tambah(item('a', { kode: '', harga: 1000 }), qty)
    expect(info.value).toBe(expected)
  })

  it('puts the label data in the preview as text, escaped', () => {
    const { tambah, pratinjauHtml, contohData, setJenis } = layar()
    tambah(item('a', { nama: '<img src=x onerror=alert(1)>', kode: '<b>"x"</b>', satuan: "<i>'", harga: 1000 }))
    expect(contohData.value.tanggal).toBe('21/10/2026')
    expect(pratinjauHtml.value).toContain('&lt;img src=x onerror=alert(1)&gt;')
    // The shelf design also prints the unit.
    setJenis('rak')
    expect(pratinjauHtml.value).toContain('&lt;i&gt;&#39;')
    expect(pratinjauHtml.value).not.toMatch(/<img|<b>|<i>/)
  })

  it('writes the date as day/month/year', () => {
    expect(tanggalPendek(new Date(2026, 0, 5))).toBe('05/01/2026')
  })
})
