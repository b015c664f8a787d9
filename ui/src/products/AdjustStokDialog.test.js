// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { invoke } from '@/shell/bridge'
import { useToast } from '@/shell/notifications'
import { buttonByText, mountWithVuetify } from '@/testing/mountWithVuetify'
import AdjustStokDialog from './AdjustStokDialog.vue'

vi.mock('@/shell/bridge', () => ({ invoke: vi.fn() }))
vi.mock('@/shell/session', () => ({ actorId: () => 7 }))

const PRODUK = {
  id_produk: 5,
  nama_produk: 'Susu Kental',
  stok_dasar: 1200,
  satuan: [
    { id_satuan: 1, nama_satuan: 'PCS', konversi: 1 },
    { id_satuan: 2, nama_satuan: 'BOX', konversi: 12 },
  ],
}

let wrapper
beforeEach(() => vi.clearAllMocks())
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

async function openDialog(produk = PRODUK) {
  wrapper = mountWithVuetify(AdjustStokDialog, { props: { modelValue: false, produk } })
  await wrapper.setProps({ modelValue: true })
  await flushPromises()
}

const fieldByLabel = text =>
  [...document.querySelectorAll('.v-field')].find(f => f.querySelector('label')?.textContent.trim() === text).querySelector('input')

// Types into a field as a person does: focus moves to it first, so the field
// left before it is blurred.
async function type(el, value) {
  el.focus()
  el.value = value
  el.dispatchEvent(new Event('input', { bubbles: true }))
  await flushPromises()
}

const text = sel => document.querySelector(sel)?.textContent.replace(/\s+/g, ' ').trim() ?? null

describe('AdjustStokDialog', () => {
  it('opens on the base unit with the current stock and saves two pieces taken away', async () => {
    invoke.mockResolvedValue(1176)
    await openDialog()
    expect(text('[data-test="adjust-current"]')).toBe('Stok saat ini: 1.200 PCS')
    expect(buttonByText('Simpan').disabled).toBe(true)
    buttonByText('Kurangi').click()
    await flushPromises()
    await type(fieldByLabel('Jumlah'), '2')
    await type(fieldByLabel('Alasan *'), '  Barang   rusak ')
    expect(text('[data-test="adjust-preview"]')).toBe('Perubahan: -2 PCS → stok jadi 1.198')
    expect(buttonByText('Simpan').disabled).toBe(false)
    buttonByText('Simpan').click()
    await flushPromises()
    expect(invoke).toHaveBeenCalledWith('db_adjust_stok', {
      actorId: 7,
      data: { id_produk: 5, mode: 'kurang', id_satuan: 1, qty: 2, alasan: 'Barang   rusak' },
    })
    expect(useToast().state.text).toBe('Stok "Susu Kental" sekarang 1.176 PCS')
    expect(wrapper.emitted('saved')).toEqual([[1176]])
    expect(wrapper.emitted('update:modelValue')).toEqual([[false]])
  })

  it('keeps the entered values and shows the refusal', async () => {
    invoke.mockRejectedValue('Stok "Susu Kental" saat ini 3 (satuan dasar); pengurangan 12 akan membuat stok minus')
    await openDialog()
    buttonByText('Set (hitung fisik)').click()
    await flushPromises()
    expect(fieldByLabel('Stok fisik')).toBeTruthy()
    await type(fieldByLabel('Stok fisik'), '0')
    await type(fieldByLabel('Alasan *'), 'Opname')
    expect(text('[data-test="adjust-preview"]')).toBe('Perubahan: -1.200 PCS → stok jadi 0')
    buttonByText('Simpan').click()
    await flushPromises()
    expect(text('[data-test="adjust-error"]')).toContain('akan membuat stok minus')
    expect(fieldByLabel('Stok fisik').value).toBe('0')
    expect(wrapper.emitted('saved')).toBeUndefined()
  })

  it('marks a stock below zero and starts afresh at every opening', async () => {
    await openDialog({ ...PRODUK, stok_dasar: 30 })
    buttonByText('Kurangi').click()
    await flushPromises()
    await type(fieldByLabel('Jumlah'), '3')
    await type(fieldByLabel('Alasan *'), 'Hilang')
    const [unitSelect] = wrapper.findAllComponents({ name: 'VSelect' })
    await unitSelect.setValue(2)
    await flushPromises()
    expect(text('[data-test="adjust-preview"]')).toBe('Perubahan: -36 PCS → stok jadi -6 (tidak boleh minus)')
    expect(buttonByText('Simpan').disabled).toBe(true)
    await wrapper.setProps({ modelValue: false })
    await wrapper.setProps({ modelValue: true })
    await flushPromises()
    expect(fieldByLabel('Jumlah').value).toBe('')
    expect(text('[data-test="adjust-preview"]')).toBeNull()
  })
})
