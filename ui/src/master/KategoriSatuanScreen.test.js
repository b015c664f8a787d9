// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { VBtn } from 'vuetify/components'
import KategoriSatuanScreen from './KategoriSatuanScreen.vue'
import * as service from './masterService'
import { useToast } from '@/shell/notifications'
import { buttonByText, inputByLabel, mountWithVuetify, typeInto } from '@/testing/mountWithVuetify'

vi.mock('./masterService', () => ({
  getKategoriAll: vi.fn(),
  createKategori: vi.fn(),
  updateKategori: vi.fn(),
  deleteKategori: vi.fn(),
  getSatuanAll: vi.fn(),
  createSatuan: vi.fn(),
  updateSatuan: vi.fn(),
  deleteSatuan: vi.fn(),
}))
vi.mock('@/shell/session', () => ({ actorId: () => 1 }))

const KATEGORI_ROWS = [
  { id_kategori: 4, nama_kategori: 'Umum', slug: 'umum', urutan: 1, created_at: '2026-03-05 08:15:00' },
  { id_kategori: 9, nama_kategori: '<b>Kue</b> & Roti', slug: '', urutan: 0, created_at: null },
  { id_kategori: 11, nama_kategori: 'Minuman', slug: 'minuman', urutan: 12000, created_at: '2026-08-17 10:00:00' },
]
const SATUAN_ROWS = [
  { id_satuan: 1, nama_satuan: 'PCS', urutan: 1, created_at: '2026-03-05 08:15:00' },
  { id_satuan: 3, nama_satuan: 'BOX', urutan: 0, created_at: '2026-05-01 09:00:00' },
]

let wrapper
beforeEach(() => {
  vi.clearAllMocks()
  useToast().state.text = ''
  service.getKategoriAll.mockImplementation(async search => KATEGORI_ROWS.filter(r => r.nama_kategori.toLowerCase().includes(search.toLowerCase())))
  service.getSatuanAll.mockImplementation(async search => SATUAN_ROWS.filter(r => r.nama_satuan.toLowerCase().includes(search.toLowerCase())))
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  vi.useRealTimers()
  vi.restoreAllMocks()
})

async function open() {
  wrapper = mountWithVuetify(KategoriSatuanScreen, { global: { components: { IconBtn: VBtn } } })
  await flushPromises()
}

const panel = noun => document.querySelector(`[data-test="panel-${noun}"]`)
const rows = noun => [...panel(noun).querySelectorAll('[data-test="reference-row"]')]
// The texts of an element's pieces, one space between them.
function text(el) {
  const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT)
  const parts = []
  while (walker.nextNode()) parts.push(walker.currentNode.textContent.replace(/\s+/g, ' ').trim())
  return parts.filter(Boolean).join(' ')
}
const rowButton = (row, title) => row.querySelector(`button[title="${title}"]`)
const countLine = noun => text(panel(noun).querySelector('[data-test="count-line"]'))
const emptyText = noun => text(panel(noun).querySelector('[data-test="empty"]'))

async function typeSearch(noun, value) {
  const el = panel(noun).querySelector('input[placeholder="Cari..."]')
  el.value = value
  el.dispatchEvent(new Event('input'))
  await flushPromises()
}

describe('categories and units page', () => {
  it('lists both lists with numbers, second lines, positions and delete buttons but none for unit 1', async () => {
    await open()
    expect(service.getKategoriAll).toHaveBeenCalledWith('')
    expect(service.getSatuanAll).toHaveBeenCalledWith('')
    expect(countLine('kategori')).toBe('3 kategori')
    expect(countLine('satuan')).toBe('2 satuan')

    const [umum, kue, minuman] = rows('kategori')
    expect(text(umum)).toBe('1 Umum umum #1')
    expect(text(kue)).toBe('2 <b>Kue</b> & Roti')
    expect(kue.querySelector('b')).toBeNull()
    expect(kue.querySelector('[data-test="row-urutan"]')).toBeNull()
    expect(text(minuman.querySelector('[data-test="row-urutan"]'))).toBe('#12000')
    expect(rows('kategori').every(r => rowButton(r, 'Hapus'))).toBe(true)

    const [pcs, box] = rows('satuan')
    expect(text(pcs)).toBe('1 PCS 05 Mar 2026 #1')
    expect(text(box)).toBe('2 BOX 01 Mei 2026')
    expect(rowButton(pcs, 'Hapus')).toBeNull()
    expect(rowButton(pcs, 'Edit')).not.toBeNull()
    expect(rowButton(box, 'Hapus')).not.toBeNull()
  })

  it('says that a list is empty, or that a search found nothing', async () => {
    service.getSatuanAll.mockResolvedValue([])
    await open()
    expect(emptyText('satuan')).toBe('Belum ada satuan')
    service.getKategoriAll.mockResolvedValue([])
    buttonByText('Refresh Semua').click()
    await flushPromises()
    expect(emptyText('kategori')).toBe('Belum ada kategori')
    await typeSearch('kategori', 'zzz')
    await new Promise(r => setTimeout(r, 400))
    await flushPromises()
    expect(emptyText('kategori')).toBe('Tidak ada hasil')
  })

  it('searches 350 ms after the last keystroke and counts against the unsearched list', async () => {
    await open()
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    service.getKategoriAll.mockClear()
    await typeSearch('kategori', 'mi')
    vi.advanceTimersByTime(200)
    await typeSearch('kategori', ' minum ')
    vi.advanceTimersByTime(349)
    expect(service.getKategoriAll).not.toHaveBeenCalled()
    vi.advanceTimersByTime(1)
    vi.useRealTimers()
    await flushPromises()
    expect(service.getKategoriAll).toHaveBeenCalledTimes(1)
    expect(service.getKategoriAll).toHaveBeenCalledWith('minum')
    expect(rows('kategori').map(text)).toEqual(['1 Minuman minuman #12000'])
    expect(countLine('kategori')).toBe('1 kategori dari 3')
  })

  it('adds a category with the name as typed and no position, then lists it again', async () => {
    await open()
    service.getKategoriAll.mockClear()
    service.createKategori.mockResolvedValue(12)
    panel('kategori').querySelector('button').click()
    await flushPromises()
    expect(text(document.querySelector('.v-dialog .v-card-title'))).toBe('Tambah Kategori')
    await typeInto('Nama kategori', ' Snack ')
    buttonByText('Simpan').click()
    await flushPromises()
    expect(service.createKategori).toHaveBeenCalledWith(1, { nama_kategori: ' Snack ', urutan: null })
    expect(useToast().state.text).toBe('Kategori ditambahkan')
    expect(service.getKategoriAll).toHaveBeenCalledTimes(1)
  })

  it('edits a unit from its detail dialog, keeping the stored position when the field is emptied', async () => {
    await open()
    rows('satuan')[0].click()
    await flushPromises()
    const detail = text(document.querySelector('[data-test="detail"]'))
    expect(detail).toContain('Detail Satuan')
    expect(detail).toContain('ID 1 Nama PCS Urutan 1 Dibuat 05 Mar 2026')
    expect(detail).not.toContain('Slug')

    rowButton(rows('satuan')[0], 'Edit').click()
    await flushPromises()
    expect(text(document.querySelector('.v-dialog .v-card-title'))).toBe('Edit Satuan')
    expect(inputByLabel('Nama satuan').value).toBe('PCS')
    expect(inputByLabel('Urutan (opsional)').value).toBe('1')
    await typeInto('Urutan (opsional)', '')
    service.updateSatuan.mockResolvedValue(null)
    buttonByText('Simpan').click()
    await flushPromises()
    expect(service.updateSatuan).toHaveBeenCalledWith(1, 1, { nama_satuan: 'PCS', urutan: null })
    expect(useToast().state.text).toBe('Satuan diperbarui')
  })

  it('shows a category without slug and position as "—" and 0 in its detail', async () => {
    await open()
    rows('kategori')[1].click()
    await flushPromises()
    expect(text(document.querySelector('[data-test="detail"]'))).toContain('Slug — Urutan 0 Dibuat —')
  })

  it('asks with the quoted name and shows a refused delete in the dialog without reloading', async () => {
    await open()
    service.getSatuanAll.mockClear()
    const refusal = 'Satuan "BOX" masih dipakai (3 produk, 12 baris penjualan), sehingga tidak bisa dihapus.'
    service.deleteSatuan.mockRejectedValue(refusal)
    rowButton(rows('satuan')[1], 'Hapus').click()
    await flushPromises()
    const dialog = () => text(document.querySelector('.v-dialog .v-card'))
    expect(dialog()).toContain('Hapus satuan?')
    expect(dialog()).toContain('Satuan "BOX" akan dihapus permanen.')
    buttonByText('Hapus').click()
    await flushPromises()
    expect(service.deleteSatuan).toHaveBeenCalledWith(1, 3)
    expect(dialog()).toContain(refusal)
    expect(buttonByText('Tutup')).not.toBeNull()
    expect(service.getSatuanAll).not.toHaveBeenCalled()
  })

  it('deletes a category and lists again', async () => {
    await open()
    service.getKategoriAll.mockClear()
    service.deleteKategori.mockResolvedValue(null)
    rowButton(rows('kategori')[2], 'Hapus').click()
    await flushPromises()
    expect(text(document.querySelector('.v-dialog .v-card'))).toContain('Kategori "Minuman" akan dihapus permanen.')
    buttonByText('Hapus').click()
    await flushPromises()
    expect(service.deleteKategori).toHaveBeenCalledWith(1, 11)
    expect(useToast().state.text).toBe('Kategori dihapus')
    expect(service.getKategoriAll).toHaveBeenCalledTimes(1)
  })

  it('keeps the rows and says why when a load fails', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    await open()
    service.getKategoriAll.mockRejectedValueOnce('database is locked')
    buttonByText('Refresh Semua').click()
    await flushPromises()
    expect(console.error).toHaveBeenCalledWith('loadKategori:', 'database is locked')
    expect(useToast().state.text).toBe('database is locked')
    expect(useToast().state.color).toBe('error')
    expect(rows('kategori')).toHaveLength(3)
    expect(panel('kategori').querySelector('[data-test="empty"]')).toBeNull()
  })
})
