// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { emit, invoke, listen } from '@/shell/bridge'
import { answerCommands, callsOf } from '@/testing/fakeProgram'
import { mountWithVuetify } from '@/testing/mountWithVuetify'
import KasirScreen from './KasirScreen.vue'
import MemberPickerDialog from './kasir/MemberPickerDialog.vue'

vi.mock('@/shell/bridge', () => ({
  invoke: vi.fn(),
  convertFileSrc: p => p,
  emit: vi.fn(async () => null),
  listen: vi.fn(async () => () => {}),
  showWindow: vi.fn(async () => {}),
}))
const push = vi.fn()
let route = { params: {}, query: {} }
vi.mock('vue-router', () => ({ useRouter: () => ({ push }), useRoute: () => route }))
vi.mock('@/shell/session', () => ({ actorId: () => 2, useAuth: () => ({ userName: { value: 'Sari Dewi' } }) }))

const teh = { id_produk: 1, kode_produk: 'TEH', nama_produk: 'Teh Celup', stok_dasar: 100, id_satuan: 1, nama_satuan: 'PCS', harga_jual: 5000, harga_beli: 4000, konversi: 1 }
const hemat = {
  id_promo: 1,
  nama: 'Hemat Teh',
  prioritas: 1,
  berlaku_hingga: null,
  rules: [{ id_rule: 1, id_produk: 1, id_satuan: 1, beli_qty: 3, tipe_diskon: 'persen', diskon_value: 10, nama_produk: 'Teh Celup', nama_satuan: 'PCS', bonuses: [] }],
}

let wrapper
beforeEach(() => {
  vi.clearAllMocks()
  localStorage.clear()
  route = { params: {}, query: {} }
  answerCommands(invoke, {
    db_get_all_settings: [{ nama_perusahaan: 'Toko Maju', printer_struk: '', lebar_kertas: '58mm' }],
    db_get_active_promos: [hemat],
    db_get_today_stats: { count: 4, revenue: 1_250_000, items: 9 },
    db_get_top_products: [],
    db_clean_expired_point: null,
    db_get_pending_list: [],
    db_get_data_paths: { media_dir: '/m' },
    db_find_product_by_barcode: teh,
    db_get_product_units: [{ id_satuan: 1, nama_satuan: 'PCS', harga_jual: 5000, harga_beli: 4000, konversi: 1 }],
    db_checkout: { id_penjualan: 'INV-20250310-0001', point_didapat: 0, warnings: [] },
  })
})
afterEach(() => {
  vi.useRealTimers()
  wrapper?.unmount()
  document.body.innerHTML = ''
})

const key = k => window.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }))
const text = sel => document.querySelector(`[data-test="${sel}"]`)?.textContent.trim()

async function mountScreen() {
  wrapper = mountWithVuetify(KasirScreen)
  await flushPromises()
}

describe('KasirScreen', () => {
  it('sells by scanner and keyboard: a quantity scan with a promotion, End, Enter', async () => {
    await mountScreen()
    expect(text('store-name')).toBe('Toko Maju')
    expect(document.querySelectorAll('[data-test="promo-pill"]')).toHaveLength(1)
    for (const k of '3*8991001') key(k)
    key('Enter')
    await flushPromises()
    expect(callsOf(invoke, 'db_find_product_by_barcode')).toEqual([{ barcode: '8991001' }])
    expect(text('cart-line-qty')).toBe('3')
    expect(text('cart-line-chip')).toBe('-10%')
    expect(text('cart-total')).toBe('Rp 13.500')
    expect(JSON.parse(localStorage.getItem('pos_kasir_cart_v2')).cart).toHaveLength(1)

    key('End')
    await flushPromises()
    expect(text('payment-total')).toBe('Rp 13.500')
    const amount = document.querySelector('[data-test="payment-amount"] input')
    amount.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }))
    await flushPromises()
    expect(callsOf(invoke, 'db_checkout')[0].data).toMatchObject({
      actor_id: 2,
      total_harga: 13_500,
      diskon: 1_500,
      bayar: 13_500,
      items: [{ id_produk: 1, id_satuan: 1, harga_jual: 4_500, jumlah: 3, subtotal: 13_500, is_bonus: false }],
    })
    expect(document.querySelectorAll('[data-test="cart-line"]')).toHaveLength(0)
    expect(localStorage.getItem('pos_kasir_cart_v2')).toBe(null)
  })

  it('answers a display that says it is ready with the cart brought back from the autosave', async () => {
    await mountScreen()
    for (const k of '2*8991001') key(k)
    key('Enter')
    await flushPromises()
    wrapper.unmount()
    vi.clearAllMocks()
    await mountScreen()
    expect(text('cart-line-qty')).toBe('2')
    const [, ready] = listen.mock.calls.find(([event]) => event === 'cd:ready')
    ready({ payload: {} })
    await flushPromises()
    const told = emit.mock.calls.filter(([event]) => event === 'cd:cart_update').map(([, payload]) => payload)
    expect(told).toHaveLength(1)
    expect(told[0].items.map(line => [line.nama_produk, line.qty, line.subtotal])).toEqual([['Teh Celup', 2, 10_000]])
    expect(told[0].total).toBe(10_000)
  })

  it("leaves a point amount typed in the redeem dialog to the dialog: no scan, its Enter the dialog's own", async () => {
    vi.useFakeTimers()
    invoke.mockImplementation(async (name, args) =>
      ({
        db_get_all_settings: [{ nama_perusahaan: 'Toko Maju' }],
        db_get_point_info_member: { saldo_point: 150, nilai_diskon: 15_000, bisa_redeem_diskon: true, min_redeem_diskon: 10 },
        db_preview_point_diskon: { point_digunakan: args?.jumlahPoint, potongan_rupiah: 10_000, saldo_sesudah: 50 },
      })[name] ?? (name === 'db_get_active_promos' || name === 'db_get_top_products' || name === 'db_get_pending_list' ? [] : null),
    )
    await mountScreen()
    wrapper.findComponent(MemberPickerDialog).vm.$emit('choose', { id_member: 4, nama: 'Ani', kode_member: 'MBR-000004' })
    await vi.advanceTimersByTimeAsync(10)
    document.querySelector('[data-test="pakai-point"]').click()
    await vi.advanceTimersByTimeAsync(10)
    const amount = document.querySelector('[data-test="redeem-amount"] input')
    amount.focus()
    expect(document.activeElement).toBe(amount)
    const typed = []
    for (const k of ['1', '0', '0', 'Enter']) {
      const event = new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true })
      amount.dispatchEvent(event)
      typed.push(event.defaultPrevented)
    }
    await vi.advanceTimersByTimeAsync(600)
    // Enter applies the points in the dialog, which takes it for itself.
    expect(typed).toEqual([false, false, false, true])
    expect(callsOf(invoke, 'db_find_product_by_barcode')).toEqual([])
    // With the focus out of the dialog, the scanner works as before.
    amount.blur()
    for (const k of '8991001') key(k)
    key('Enter')
    await vi.advanceTimersByTimeAsync(10)
    expect(callsOf(invoke, 'db_find_product_by_barcode')).toEqual([{ barcode: '8991001' }])
  })

  it('opens in edit mode with its bar and without the hold buttons', async () => {
    route = { params: { id: 'INV-1' }, query: {} }
    invoke.mockImplementation(async name =>
      name === 'db_get_penjualan_detail_full'
        ? { kode_transaksi: 'INV-1', status: 'selesai', items: [{ id_produk: 1, id_satuan: 1, nama_produk: 'Teh', harga_jual: 4500, jumlah: 2, subtotal: 9000 }] }
        : name === 'db_get_active_promos' || name === 'db_get_top_products'
          ? []
          : null,
    )
    await mountScreen()
    expect(text('edit-bar')).toContain('Mode Edit — Transaksi #INV-1')
    expect(document.querySelector('[data-test="hold"]')).toBe(null)
    expect(document.querySelector('[data-test="shortcut-bar"]')).toBe(null)
    expect(text('cart-line-chip')).toBe('MANUAL')
    expect(callsOf(invoke, 'db_get_pending_list')).toEqual([])
  })
})
