// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { VBtn } from 'vuetify/components'
import { invoke, open as openDialog } from '@/shell/bridge'
import { useToast } from '@/shell/notifications'
import { deferred } from '@/testing/deferred'
import { answerFrom, callsOf } from '@/testing/fakeCommands'
import { buttonByText, mountWithVuetify } from '@/testing/mountWithVuetify'
import ProdukForm from './ProdukForm.vue'
import ProdukFormScreen from './ProdukFormScreen.vue'

const push = vi.fn()
const route = { name: 'master-produk-tambah', params: {}, query: {} }
vi.mock('vue-router', () => ({ useRouter: () => ({ push }), useRoute: () => route }))
vi.mock('@/shell/bridge', () => ({ invoke: vi.fn(), open: vi.fn(), convertFileSrc: p => `/asset/${encodeURIComponent(p)}` }))
vi.mock('@/shell/session', () => ({ actorId: () => 7 }))

const SATUAN = [
  { id_satuan: 2, nama_satuan: 'BOX', urutan: 1 },
  { id_satuan: 1, nama_satuan: 'pcs', urutan: 2 },
]
const DETAIL = {
  id_produk: 7, kode_produk: 'KOPI-1', nama_produk: 'Kopi', id_kategori: 3, nama_kategori: 'Minuman', merk: null, foto: null,
  is_active: false, stok_dasar: 24,
  satuan: [
    { id: 11, id_satuan: 1, nama_satuan: 'pcs', kode_produk: '899-1', harga_beli: 1000, harga_jual: 1500, konversi: 1, diskon: 0, dipakai: true },
    { id: 12, id_satuan: 2, nama_satuan: 'BOX', kode_produk: null, harga_beli: 11000, harga_jual: 16000, konversi: 12, diskon: 2.5, dipakai: false },
  ],
}

let answers
beforeEach(() => {
  vi.clearAllMocks()
  Object.assign(route, { name: 'master-produk-tambah', params: {}, query: {} })
  answers = {
    db_get_kategori_all: [{ id_kategori: 3, nama_kategori: 'Minuman' }],
    db_get_satuan_all: SATUAN,
    db_generate_kode_produk: 'PRD-000042',
    db_get_produk_detail: DETAIL,
    db_check_kode_produk: null,
    db_get_data_paths: { media_dir: '/media' },
  }
  answerFrom(invoke, answers)
})

let wrapper
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  vi.useRealTimers()
})

async function mountForm(props = {}) {
  wrapper = mountWithVuetify(ProdukForm, { props, global: { components: { IconBtn: VBtn } } })
  await flushPromises()
}

const calls = name => callsOf(invoke, name)
const input = label => document.getElementById([...document.querySelectorAll('label')].find(l => l.textContent === label).htmlFor)
const inputs = label =>
  [...document.querySelectorAll('label')].filter(l => l.textContent === label).map(l => document.getElementById(l.htmlFor))

async function type(el, value) {
  el.value = value
  el.dispatchEvent(new Event('input'))
  await flushPromises()
}

describe('product form', () => {
  it('starts a new product with a generated code and the pcs unit, and sends the record after the checks', async () => {
    answers.db_create_produk = 31
    await mountForm()
    expect(input('Kode Produk *').value).toBe('PRD-000042')
    expect(document.activeElement).toBe(input('Nama Produk *'))
    expect(document.querySelectorAll('[data-test="unit-row"]')).toHaveLength(1)
    buttonByText('Simpan Produk').click()
    await flushPromises()
    expect(useToast().state).toMatchObject({ text: 'Periksa kembali isian yang berwarna merah', color: 'warning' })
    expect(calls('db_create_produk')).toEqual([])

    await type(input('Nama Produk *'), ' Kopi Susu ')
    wrapper.findAllComponents({ name: 'VSelect' })[0].setValue(3)
    await type(input('Harga Beli (Rp)'), '1000')
    await type(input('Harga Jual (Rp) *'), '1500')
    await type(input('Jumlah (opsional)'), '5')
    expect(document.querySelector('[data-test="stok-awal-line"]').textContent).toBe(' = 5 pcs (disimpan dalam satuan dasar)')
    buttonByText('Simpan Produk').click()
    await flushPromises()
    expect(calls('db_create_produk')).toEqual([
      {
        actorId: 7,
        data: {
          kode_produk: 'PRD-000042',
          nama_produk: 'Kopi Susu',
          id_kategori: 3,
          merk: null,
          is_active: true,
          satuan: [{ id: null, id_satuan: 1, kode_produk: null, harga_beli: 1000, harga_jual: 1500, konversi: 1, diskon: 0 }],
          stok_awal: 5,
          stok_awal_id_satuan: 1,
        },
      },
    ])
    expect(useToast().state.text).toBe('Produk ditambahkan')
    expect(push).toHaveBeenCalledWith({ name: 'master-produk' })
  })

  it('draws a new product at once on its name: the name typed before the lists and the code arrive stays, and they arrive into the form', async () => {
    const held = deferred()
    answers.db_generate_kode_produk = () => held.promise
    wrapper = mountWithVuetify(ProdukForm, { global: { components: { IconBtn: VBtn } } })
    expect(document.activeElement).toBe(input('Nama Produk *'))
    await type(input('Nama Produk *'), 'Gula Pasir')
    held.resolve('PRD-000042')
    await flushPromises()
    expect(input('Nama Produk *').value).toBe('Gula Pasir')
    expect(input('Kode Produk *').value).toBe('PRD-000042')
    expect(document.querySelectorAll('[data-test="unit-row"]')).toHaveLength(1)
  })

  it('looks a typed code up once, 400 ms after the last change', async () => {
    await mountForm()
    vi.useFakeTimers()
    answers.db_check_kode_produk = ({ kode }) => (kode === 'KOPI-1' ? 'Kopi' : null)
    await type(input('Kode Produk *'), 'KOP')
    await vi.advanceTimersByTimeAsync(200)
    await type(input('Kode Produk *'), 'KOPI-1 ')
    await vi.advanceTimersByTimeAsync(399)
    expect(calls('db_check_kode_produk')).toEqual([])
    await vi.advanceTimersByTimeAsync(1)
    await flushPromises()
    expect(calls('db_check_kode_produk')).toEqual([{ kode: 'KOPI-1', excludeId: 0 }])
    expect(document.body.textContent).toContain('Sudah dipakai produk "Kopi"')
  })

  it('keeps a new product when its photo cannot be copied and says so for 8 seconds', async () => {
    answers.db_create_produk = 31
    answers.db_save_produk_foto = new Error('Ukuran gambar maksimal 3 MB (file ini 4.8 MB)')
    openDialog.mockResolvedValue('/home/toko/Gambar/kopi.png')
    await mountForm()
    buttonByText('Pilih Foto').click()
    await flushPromises()
    expect(openDialog).toHaveBeenCalledWith({
      multiple: false,
      directory: false,
      filters: [{ name: 'Gambar', extensions: ['jpg', 'jpeg', 'png', 'webp'] }],
    })
    expect(document.querySelector('[data-test="picked-photo"]').textContent).toBe('kopi.png')
    expect(buttonByText('Ganti Foto')).not.toBeNull()
    await type(input('Nama Produk *'), 'Kopi')
    wrapper.findAllComponents({ name: 'VSelect' })[0].setValue(3)
    await type(input('Harga Jual (Rp) *'), '1500')
    buttonByText('Simpan Produk').click()
    await flushPromises()
    expect(calls('db_save_produk_foto')).toEqual([{ actorId: 7, idProduk: 31, sourcePath: '/home/toko/Gambar/kopi.png' }])
    expect(useToast().state).toMatchObject({
      text: 'Produk tersimpan, tetapi foto gagal disalin: Ukuran gambar maksimal 3 MB (file ini 4.8 MB)',
      color: 'warning',
      timeout: 8000,
    })
    expect(push).toHaveBeenCalledWith({ name: 'master-produk' })
  })

  it('edits a product: used units are locked, the stock is only shown, and no opening stock is sent', async () => {
    answers.db_update_produk = null
    answers.db_create_produk = new Error('not this')
    await mountForm({ produkId: 7 })
    expect(calls('db_generate_kode_produk')).toEqual([])
    expect(document.body.textContent).toContain('Edit Produk')
    expect(document.body.textContent).toContain('Dipakai transaksi — satuan & konversi dikunci')
    expect(document.querySelector('[data-test="produk-stok"]').textContent.trim()).toBe('24 pcs')
    expect(document.body.textContent).toContain('Discontinue (tidak muncul di kasir)')
    buttonByText('Simpan Perubahan').click()
    await flushPromises()
    const [{ id, data }] = calls('db_update_produk')
    expect(id).toBe(7)
    expect(data.satuan.map(s => [s.id, s.kode_produk, s.diskon])).toEqual([
      [11, '899-1', 0],
      [12, null, 2.5],
    ])
    expect([data.is_active, data.stok_awal, data.stok_awal_id_satuan]).toEqual([false, null, null])
    expect(useToast().state.text).toBe('Produk diperbarui')
  })

  it('saves a product stored without units as it is', async () => {
    answers.db_update_produk = null
    answers.db_get_produk_detail = { ...DETAIL, satuan: [] }
    await mountForm({ produkId: 7 })
    buttonByText('Simpan Perubahan').click()
    await flushPromises()
    const [{ id, data }] = calls('db_update_produk')
    expect([id, data.satuan]).toEqual([7, []])
    expect(useToast().state.text).toBe('Produk diperbarui')
  })

  it('copies a product with a new code, without barcodes, row ids or photo', async () => {
    await mountForm({ salinDariId: 7 })
    expect(input('Nama Produk *').value).toBe('Kopi (salin)')
    expect(input('Kode Produk *').value).toBe('PRD-000042')
    expect(inputs('Barcode (scan)').map(i => i.value)).toEqual(['', ''])
    expect(document.body.textContent).not.toContain('Dipakai transaksi')
    expect(document.body.textContent).toContain('Dijual (Aktif)')
  })

  it('fills a new pack row from the base prices when its conversion is left', async () => {
    await mountForm()
    await type(input('Harga Beli (Rp)'), '1000')
    await type(input('Harga Jual (Rp) *'), '1500')
    buttonByText('Tambah Satuan').click()
    await flushPromises()
    const konversi = inputs('Isi per satuan *')[0]
    await type(konversi, '12')
    konversi.dispatchEvent(new Event('blur'))
    await flushPromises()
    expect(inputs('Harga Beli (Rp)').map(i => i.value)).toEqual(['1.000', '12.000'])
    expect(inputs('Harga Jual (Rp) *').map(i => i.value)).toEqual(['1.500', '18.000'])
    expect(document.body.textContent).toContain('1 satuan = 12 pcs')
  })

  it('shows a failed load in the page message', async () => {
    answers.db_get_produk_detail = new Error('Produk tidak ditemukan')
    await mountForm({ produkId: 99 })
    expect(document.querySelector('[data-test="produk-form-error"]').textContent.trim()).toBe('Produk tidak ditemukan')
    expect(document.querySelector('form')).toBeNull()
  })
})

describe('product form routes', () => {
  it.each(['abc', '0'])('refuses the edit id %j without calling a command', async id => {
    Object.assign(route, { name: 'master-produk-edit-id', params: { id } })
    wrapper = mountWithVuetify(ProdukFormScreen, { props: { id }, global: { components: { IconBtn: VBtn } } })
    await flushPromises()
    expect(document.querySelector('[data-test="produk-id-invalid"]').textContent.trim()).toBe('ID produk tidak valid.')
    expect(invoke.mock.calls.filter(([n]) => n !== 'db_get_data_paths')).toEqual([])
  })

  it('opens a copy for ?salin=7 and an empty form for ?salin=x', async () => {
    route.query = { salin: '7' }
    wrapper = mountWithVuetify(ProdukFormScreen, { global: { components: { IconBtn: VBtn } } })
    await flushPromises()
    expect(calls('db_get_produk_detail')).toEqual([{ id: 7 }])
    wrapper.unmount()
    document.body.innerHTML = ''
    invoke.mockClear()
    route.query = { salin: 'x' }
    wrapper = mountWithVuetify(ProdukFormScreen, { global: { components: { IconBtn: VBtn } } })
    await flushPromises()
    expect(calls('db_get_produk_detail')).toEqual([])
  })
})
