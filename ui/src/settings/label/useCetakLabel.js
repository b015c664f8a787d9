// The label screen's state, what follows from it and its actions: the label
// list, the paper, the chosen design and the printing. All layout and
// printing rules are the engine's (`E`).
import { computed, reactive, ref } from 'vue'
import { useBrand } from '@/shell/brand'
import { E } from './index'

const clamp = (n, lo, hi) => Math.min(hi, Math.max(lo, n))

// Today as the labels print it: day/month/year.
export function tanggalPendek(d = new Date()) {
  const dua = (n) => String(n).padStart(2, '0')
  return `${dua(d.getDate())}/${dua(d.getMonth() + 1)}/${d.getFullYear()}`
}

// A quantity as the list keeps it: rounded, 0..5000, not a number is 0.
export function qtyBersih(v) {
  const n = typeof v === 'string' && v.trim() === '' ? NaN : Number(v)
  return Number.isFinite(n) ? clamp(Math.round(n), 0, E.MAKS_QTY_ITEM) : 0
}

// The product ids of the route query "produk": numbers above 0 only.
export function idDariQuery(teks) {
  return String(teks ?? '')
    .split(',')
    .map((s) => s.trim())
    .filter((s) => /^\d+$/.test(s))
    .map(Number)
    .filter((n) => n > 0)
}

// `storage` holds the stored designs (local storage by default); `toko` the
// shop name (the brand's by default); `hariIni` the date on the labels.
export function useCetakLabel({ storage, toko: tokoRef, hariIni = new Date() } = {}) {
  const toko = tokoRef ?? useBrand().nama
  const tanggal = tanggalPendek(hariIni)

  const S = reactive({
    jenis: 'produk',
    items: [],
    kertas: E.kertasBawaan(),
    elemen: [],
    pilihan: `b:${E.bawaanJenis('produk')}`,
    kotor: false,
    mulai: 1,
    saved: E.bacaDesain(storage),
    hargaMode: 'diskon',
    potong: false,
    umpanPotong: 4,
    bawaanToko: false,
  })

  const opsiData = () => ({ hargaMode: S.hargaMode, toko: toko.value ?? '', tanggal })
  const labels = computed(() => E.perluas(S.items.map((it) => [E.dataLabel(it, opsiData()), it.qty])))
  const totalLabel = computed(() => S.items.reduce((n, it) => n + (Number(it.qty) || 0), 0))
  const contohData = computed(() => {
    if (S.items.length) return E.dataLabel(S.items[0], opsiData())
    return toko.value ? { ...E.DATA_CONTOH, toko: toko.value } : { ...E.DATA_CONTOH }
  })
  const pratinjauHtml = computed(() =>
    E.pratinjauHtml(S.kertas, S.elemen, labels.value.length ? labels.value : [contohData.value], S.mulai),
  )
  const info = computed(() => {
    const n = labels.value.length
    if (!n) return 'Contoh tampilan. Tambahkan produk untuk mencetak.'
    const pages = E.jumlahHalaman(labels.value, S.kertas, S.mulai)
    return `${n} label · ${pages} halaman${pages > 1 ? ' (pratinjau halaman pertama)' : ''}`
  })
  const ukuranHalaman = computed(() => E.ukuranHalaman(S.kertas, Math.max(1, labels.value.length)))
  const presetCocok = computed(() => E.presetCocok(S.kertas))
  const daftarDesain = computed(() => [
    ...S.saved
      .filter((d) => d?.jenis === S.jenis)
      .map((d) => ({ value: `t:${d.id}`, title: `${d.nama}${d.is_default ? ' ★' : ''}` })),
    ...E.TEMPLATE_BAWAAN.filter((t) => t.jenis === S.jenis).map((t) => ({
      value: `b:${t.id}`,
      title: `${t.nama} (bawaan)`,
    })),
  ])

  const desainTersimpan = (pilihan) =>
    pilihan?.startsWith('t:') ? S.saved.find((d) => d?.id === pilihan.slice(2)) : undefined

  // A built-in design follows the paper; a stored one keeps its elements.
  function bangunUlang() {
    if (S.pilihan.startsWith('b:')) S.elemen = E.templateBawaan(S.pilihan.slice(2), S.kertas).elemen
  }

  function tambah(item, n) {
    const ada = S.items.find((it) => it.key === item.key)
    if (ada) ada.qty = (Number(ada.qty) || 0) + (n ?? 1)
    else S.items.push({ ...item, qty: n ?? item.qty ?? 1 })
  }

  const hapusItem = (i) => S.items.splice(i, 1)
  const qtySatu = () => S.items.forEach((it) => (it.qty = 1))
  const qtyStok = () => S.items.forEach((it) => (it.qty = qtyBersih(it.stok)))
  const kosongkan = () => S.items.splice(0)
  const setQty = (i, v) => S.items[i] && (S.items[i].qty = qtyBersih(v))
  const ubahSatuan = (i, idSatuan) => S.items[i] && S.items.splice(i, 1, E.gantiSatuan(S.items[i], idSatuan))

  async function cari(teks) {
    const t = String(teks ?? '').trim()
    if (t.length < 2) return []
    return E.kelompokkanProduk(await E.cariItem(t))
  }

  async function muatProduk(ids) {
    for (const entry of E.kelompokkanProduk(await E.muatItemProduk(ids))) tambah(entry, 1)
  }

  async function muatPembelian(id) {
    for (const item of await E.muatItemPembelian(id)) tambah(item, item.qty)
  }

  function kertasBerubah() {
    S.kertas = E.normalisasiKertas(S.kertas)
    if (!S.kotor) bangunUlang()
  }

  function setKertas(patch) {
    S.kertas = E.normalisasiKertas({ ...S.kertas, ...patch })
    if (!S.kotor) bangunUlang()
  }

  function pakaiPreset(id) {
    const preset = E.PRESET_KERTAS.find((p) => p.id === id)
    if (!preset) return
    const { offset_x, offset_y, kontinu } = S.kertas
    setKertas({ ...preset.kertas, offset_x, offset_y, kontinu })
  }

  function pilihDesain(value) {
    const tersimpan = desainTersimpan(value)
    if (tersimpan) {
      S.pilihan = value
      S.kotor = false
      S.kertas = E.normalisasiKertas(tersimpan.kertas)
      S.elemen = (Array.isArray(tersimpan.elemen) ? tersimpan.elemen : []).map(E.normalisasiElemen)
      S.bawaanToko = tersimpan.is_default === true
      return
    }
    // A built-in id, or a stored design that is gone: the built-in of that
    // id (the goods default when there is none).
    const id = String(value ?? '').startsWith('b:') ? value.slice(2) : E.bawaanJenis(S.jenis)
    S.pilihan = `b:${id}`
    S.kotor = false
    S.elemen = E.templateBawaan(id, S.kertas).elemen
    S.bawaanToko = false
  }

  function pilihBawaanJenis() {
    const d = S.saved.find((x) => x?.jenis === S.jenis && x.is_default === true)
    pilihDesain(d ? `t:${d.id}` : `b:${E.bawaanJenis(S.jenis)}`)
  }

  function setJenis(jenis) {
    S.jenis = jenis === 'rak' ? 'rak' : 'produk'
    pilihBawaanJenis()
  }

  function setElemenDariEditor(elemen) {
    S.elemen = elemen
    S.kotor = true
  }

  function simpan(nama, baru) {
    const tersimpan = baru ? undefined : desainTersimpan(S.pilihan)
    const record = E.simpanDesain(
      {
        id: tersimpan?.id,
        nama: tersimpan ? tersimpan.nama : nama,
        jenis: S.jenis,
        kertas: S.kertas,
        elemen: S.elemen,
        is_default: S.bawaanToko,
      },
      storage,
    )
    S.saved = E.bacaDesain(storage)
    pilihDesain(`t:${record.id}`)
    return record
  }

  function hapusDesain() {
    const tersimpan = desainTersimpan(S.pilihan)
    if (!S.pilihan.startsWith('t:')) return false
    if (tersimpan) E.hapusDesainTersimpan(tersimpan.id, storage)
    S.saved = E.bacaDesain(storage)
    pilihBawaanJenis()
    return true
  }

  const cetak = () => E.cetakLabelDialog(S.kertas, S.elemen, labels.value, S.mulai)
  const kalibrasi = () => E.cetakKalibrasi(S.kertas)
  const cetakLangsung = () =>
    E.cetakLangsung({
      labels: labels.value,
      kertas: S.kertas,
      elemen: S.elemen,
      umpanPotong: S.umpanPotong,
      potong: S.potong,
    })

  pilihBawaanJenis()

  return {
    S,
    E,
    tanggal,
    toko,
    labels,
    totalLabel,
    contohData,
    pratinjauHtml,
    info,
    ukuranHalaman,
    presetCocok,
    daftarDesain,
    tambah,
    hapusItem,
    qtySatu,
    qtyStok,
    kosongkan,
    setQty,
    ubahSatuan,
    cari,
    muatProduk,
    muatPembelian,
    kertasBerubah,
    setKertas,
    pakaiPreset,
    pilihDesain,
    pilihBawaanJenis,
    setJenis,
    setElemenDariEditor,
    simpan,
    hapusDesain,
    cetak,
    kalibrasi,
    cetakLangsung,
  }
}
