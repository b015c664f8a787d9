import { nextTick } from 'vue'
import { flushPromises } from '@vue/test-utils'
import { describe, expect, it, vi } from 'vitest'
import { memoryStorage } from '@/testing/memoryStorage'
import { AUTOSAVE_KEY } from './cart'
import { createKasir, editIdOf } from './kasir'
import { createPoint } from './usePoint'

const teh = { id_produk: 1, kode_produk: 'TEH', nama_produk: 'Teh', stok_dasar: 100, id_satuan: 1, nama_satuan: 'PCS', harga_jual: 5_000, harga_beli: 4_000, konversi: 1 }
const pcs = { id_satuan: 1, nama_satuan: 'PCS', harga_jual: 5_000, harga_beli: 4_000, konversi: 1 }
const pak = { id_satuan: 2, nama_satuan: 'PAK', harga_jual: 48_000, harga_beli: 40_000, konversi: 10 }

function setup({ services = {}, storage = memoryStorage(), keyClock, focusSearch } = {}) {
  const timers = []
  const toast = { success: vi.fn(), error: vi.fn(), warning: vi.fn(), info: vi.fn() }
  const navigate = vi.fn()
  const display = { cartChanged: vi.fn(), paymentOpened: vi.fn(), amountChanged: vi.fn(), transactionDone: vi.fn(), dialogClosed: vi.fn() }
  const all = {
    getAllSettings: vi.fn().mockResolvedValue([{ nama_perusahaan: 'Toko Maju', printer_struk: 'EPSON', lebar_kertas: '58mm' }]),
    getActivePromos: vi.fn().mockResolvedValue([]),
    getTodayStats: vi.fn().mockResolvedValue({ count: 1, revenue: 2, items: 3 }),
    getTopProducts: vi.fn().mockResolvedValue([]),
    cleanExpiredPoint: vi.fn().mockResolvedValue(null),
    getPendingList: vi.fn().mockResolvedValue([{}, {}]),
    getProductUnits: vi.fn().mockResolvedValue([pcs]),
    getProductDetailForBonus: vi.fn().mockResolvedValue(null),
    queryProducts: vi.fn().mockResolvedValue([]),
    findProductByBarcode: vi.fn().mockResolvedValue(teh),
    savePending: vi.fn().mockResolvedValue(9),
    checkout: vi.fn().mockResolvedValue({ id_penjualan: 'INV-1', point_didapat: 3, warnings: [] }),
    updatePenjualan: vi.fn().mockResolvedValue({ warnings: [] }),
    getPenjualanDetailFull: vi.fn(),
    printBluetooth: vi.fn().mockResolvedValue('ok'),
    ...services,
  }
  const point = createPoint({ getPointInfoMember: vi.fn().mockResolvedValue({ saldo_point: 50 }) })
  const kasir = createKasir({
    services: all,
    storage,
    toast,
    navigate,
    actorId: () => 2,
    userName: () => 'Sari',
    display,
    point,
    later: (fn, ms) => timers.push({ fn, ms }),
    now: () => 1_000,
    keyClock,
    focusSearch,
  })
  const flush = async () => {
    while (timers.length) await timers.shift().fn()
  }
  return { kasir, services: all, toast, navigate, display, storage, timers, flush, point }
}

describe('opening', () => {
  it('takes the edit id from the path or the query', () => {
    expect(editIdOf({ params: { id: 'INV-9' } })).toBe('INV-9')
    expect(editIdOf({ params: {}, query: { edit: '7' } })).toBe('7')
    expect(editIdOf({ params: {}, query: {} })).toBe(null)
  })

  it('restores the autosave, counts held carts and keeps the store name', async () => {
    const storage = memoryStorage({ [AUTOSAVE_KEY]: JSON.stringify({ cart: [{ id_produk: 1, id_satuan: 1, qty: 2, subtotal: 10_000 }], member: { id_member: 4 } }) })
    const { kasir, point } = setup({ storage })
    await kasir.open({ params: {}, query: {} })
    expect(kasir.state.cart).toHaveLength(1)
    expect(kasir.state.member).toEqual({ id_member: 4 })
    // The restored member's points, as for a member chosen now.
    await flushPromises()
    expect(point.state.info).toEqual({ saldo_point: 50 })
    expect(kasir.state.pendingCount).toBe(2)
    expect(kasir.state.storeName).toBe('Toko Maju')
    expect(storage.getItem('cd_store_name')).toBe('Toko Maju')
    expect(kasir.state.figures).toEqual({ count: 1, revenue: 2, items: 3 })
  })
})

describe('the autosave', () => {
  it('keeps a member chosen for the sale, and drops them with the member', async () => {
    const { kasir, storage } = setup()
    await kasir.open({})
    kasir.state.cart.push({ id_produk: 1, id_satuan: 1, qty: 1, subtotal: 5_000 })
    await flushPromises()
    kasir.chooseMember({ id_member: 4, nama: 'Ani' })
    await flushPromises()
    expect(JSON.parse(storage.getItem(AUTOSAVE_KEY)).member).toEqual({ id_member: 4, nama: 'Ani' })
    kasir.clearMember()
    await flushPromises()
    expect(JSON.parse(storage.getItem(AUTOSAVE_KEY)).member).toBe(null)
  })
})

describe('scanning', () => {
  it('adds the quantity of a "5*code" scan and resets the pending quantity', async () => {
    const { kasir, services } = setup()
    await kasir.open({})
    for (const key of '5*8991') kasir.windowKey(key)
    expect(kasir.state.scanner.pendingQty).toBe(5)
    expect(kasir.windowKey('Enter')).toEqual({ prevent: true, consume: true })
    await vi.waitFor(() => expect(kasir.state.cart).toHaveLength(1))
    expect(services.findProductByBarcode).toHaveBeenCalledWith('8991')
    expect(kasir.state.cart[0]).toMatchObject({ qty: 5, subtotal: 25_000 })
    expect(kasir.state.scanner).toMatchObject({ buffer: '', lastKeyAt: 0, pendingQty: 1 })
  })

  // A busy window runs each key's handler 300 ms late; the keys themselves
  // came 5 ms apart, as their events' time stamps say.
  it.each([
    ['joins a scan by its keys\' time stamps however late the handler runs', true, '8991001234'],
    ['splits the same keys when only the late handler\'s clock is known', false, null],
  ])('%s', async (_, stamped, scanned) => {
    let clock = 0
    const { kasir, services } = setup({ keyClock: () => (clock += 300) })
    await kasir.open({})
    ;[...'8991001234'].forEach((key, i) => kasir.windowKey(key, { at: stamped ? 1_000 + 5 * i : undefined }))
    const enter = kasir.windowKey('Enter', { at: stamped ? 1_050 : undefined })
    if (scanned) {
      expect(enter).toEqual({ prevent: true, consume: true })
      await vi.waitFor(() => expect(services.findProductByBarcode).toHaveBeenCalledWith(scanned))
    } else {
      expect(enter.consume).toBe(false)
      expect(services.findProductByBarcode).not.toHaveBeenCalled()
    }
  })

  it('gives the focus back to the search field once a scan has ended, found or not', async () => {
    const seen = []
    const found = setup({ focusSearch: () => seen.push(found.kasir.state.scanning) })
    await found.kasir.processScan('8991')
    expect(found.kasir.state.cart).toHaveLength(1)
    await found.flush()
    expect(seen.at(-1)).toBe(false)
    const calls = []
    const missing = setup({ services: { findProductByBarcode: vi.fn().mockResolvedValue(null) }, focusSearch: () => calls.push(missing.kasir.state.scanning) })
    await missing.kasir.processScan('12345')
    await missing.flush()
    expect(calls).toEqual([false])
  })

  it.each([
    ["a crate's own barcode highlights the crate", { ...teh, id_satuan: 2, kode_produk_satuan: '8991-PAK' }, '8991-PAK', 1, 'PAK'],
    ['the product code keeps the first unit', { ...teh, id_satuan: 1, kode_produk_satuan: '8991' }, 'TEH', 0, 'PCS'],
  ])('%s in the unit list, and Enter adds it', async (_, row, code, highlight, unit) => {
    const { kasir } = setup({ services: { findProductByBarcode: vi.fn().mockResolvedValue(row), getProductUnits: vi.fn().mockResolvedValue([pcs, pak]) } })
    await kasir.processScan(code)
    expect(kasir.state.unitDialog).toMatchObject({ open: true, highlight })
    kasir.windowKey('Enter')
    await vi.waitFor(() => expect(kasir.state.unitDialog.open).toBe(false))
    expect(kasir.state.cart.map(l => [l.nama_satuan, l.qty])).toEqual([[unit, 1]])
  })

  // The units of the first product held back until `release()`; the second
  // product (scanned by code 8992) has one unit.
  function twoProducts() {
    const kopi = { ...teh, id_produk: 2, kode_produk: 'KOPI', nama_produk: 'Kopi' }
    let release
    const held = new Promise(resolve => (release = () => resolve([pcs, pak])))
    const t = setup({
      services: {
        findProductByBarcode: vi.fn(async code => (code === '8992' ? kopi : teh)),
        getProductUnits: vi.fn(id => (id === 1 ? held : Promise.resolve([pcs]))),
      },
    })
    let at = 10_000
    // Keys by hand are 400 ms apart, a scanner's 5 ms.
    const byHand = keys => keys.forEach(key => t.kasir.windowKey(key, { at: (at += 400) }))
    const scan = code => [...code, 'Enter'].map(key => t.kasir.windowKey(key, { at: (at += 5) }))
    const lines = () => t.kasir.state.cart.map(l => `${l.nama_produk} ${l.nama_satuan} x${l.qty}`)
    return { ...t, release, byHand, scan, lines }
  }

  it('acts on the arrows and Enter typed while the units load, once they are in', async () => {
    const t = twoProducts()
    const first = t.kasir.processScan('8991')
    await vi.waitFor(() => expect(t.services.getProductUnits).toHaveBeenCalled())
    t.byHand(['ArrowDown', 'Enter'])
    expect(t.kasir.state.unitDialog.open).toBe(false)
    t.release()
    await first
    await vi.waitFor(() => expect(t.lines()).toEqual(['Teh PAK x1']))
    expect(t.kasir.state.unitDialog.open).toBe(false)
  })

  it.each([
    ['while its first scan is looked up', async () => {}],
    ['while the units load', t => vi.waitFor(() => expect(t.services.getProductUnits).toHaveBeenCalled())],
    ['while the unit dialog is open', async t => {
      t.release()
      await vi.waitFor(() => expect(t.kasir.state.unitDialog.open).toBe(true))
    }],
  ])('keeps a second scan made %s and adds it once a unit is chosen', async (_, when) => {
    const t = twoProducts()
    const first = t.kasir.processScan('8991')
    await when(t)
    expect(t.scan('3*8992').at(-1)).toEqual({ prevent: true, consume: true })
    t.release()
    await vi.waitFor(() => expect(t.kasir.state.unitDialog).toMatchObject({ open: true, highlight: 0 }))
    await first
    expect(t.lines()).toEqual([])
    t.byHand(['ArrowDown', 'Enter'])
    await vi.waitFor(() => expect(t.lines()).toEqual(['Teh PAK x1', 'Kopi PCS x3']))
    expect(t.services.findProductByBarcode.mock.calls).toEqual([['8991'], ['8992']])
  })

  it('adds a scan kept while the unit dialog was open also when the dialog is cancelled', async () => {
    const t = twoProducts()
    t.release()
    await t.kasir.processScan('8991')
    t.scan('8992')
    t.byHand(['Escape'])
    await vi.waitFor(() => expect(t.lines()).toEqual(['Kopi PCS x1']))
  })

  it('warns about an unknown code and leaves the cart', async () => {
    const { kasir, toast } = setup({ services: { findProductByBarcode: vi.fn().mockResolvedValue(null) } })
    await kasir.processScan('12345')
    expect(toast.warning).toHaveBeenCalledWith('Barcode tidak ditemukan: 12345', 7000)
    expect(kasir.state.cart).toEqual([])
  })

  it('opens the unit dialog for several units and adds the highlighted one with the scanned quantity', async () => {
    const { kasir } = setup({ services: { getProductUnits: vi.fn().mockResolvedValue([pcs, pak]) } })
    await kasir.processScan('3*8991')
    expect(kasir.state.unitDialog).toMatchObject({ open: true, highlight: 0 })
    kasir.windowKey('ArrowDown')
    kasir.windowKey('Enter')
    await vi.waitFor(() => expect(kasir.state.unitDialog.open).toBe(false))
    expect(kasir.state.cart).toHaveLength(1)
    expect(kasir.state.cart[0]).toMatchObject({ nama_satuan: 'PAK', qty: 3 })
  })
})

describe('search', () => {
  it('shows only the latest search, so Enter never adds a stale row', async () => {
    vi.useFakeTimers()
    try {
      let answerOld
      const queryProducts = vi
        .fn()
        .mockImplementationOnce(() => new Promise(r => (answerOld = r)))
        .mockResolvedValueOnce([{ ...teh, nama_produk: 'Teh Baru' }])
      const { kasir } = setup({ services: { queryProducts } })
      kasir.searchInput('te')
      await vi.advanceTimersByTimeAsync(200)
      kasir.searchInput('teh')
      await vi.advanceTimersByTimeAsync(200)
      answerOld([{ ...teh, nama_produk: 'Teh Lama' }])
      await vi.waitFor(() => expect(kasir.state.search.results.map(r => r.nama_produk)).toEqual(['Teh Baru']))
      expect(kasir.state.search.highlight).toBe(0)
    } finally {
      vi.useRealTimers()
    }
  })

  // A busy window handles each key 300 ms after it came, so the search's
  // delay runs out between two keys of one scan. The keys came 5 ms apart.
  it.each([
    ['a scanner\'s thirteen digits search nothing once eight have come, and no answer outlives the scan', 5, true],
    ['the same digits typed by hand search as they are typed', 300, false],
  ])('%s', async (_, gap, scanned) => {
    vi.useFakeTimers()
    try {
      // During the scan, the answer to the search for seven digits comes after the scan.
      let answerLate
      const late = text => scanned && text.length === 7
      const queryProducts = vi.fn(text => (late(text) ? new Promise(r => (answerLate = () => r([teh]))) : Promise.resolve([teh])))
      let clock = 0
      const { kasir, services } = setup({ services: { queryProducts }, keyClock: () => clock })
      await kasir.open({})
      const code = '8991234567890'
      for (let i = 0; i < code.length; i++) {
        clock = 1_000 + 300 * (i + 1)
        kasir.windowKey(code[i], { at: 1_000 + gap * i, searchFocused: true })
        kasir.searchInput(code.slice(0, i + 1))
        await vi.advanceTimersByTimeAsync(250)
      }
      const searched = () => queryProducts.mock.calls.map(([text]) => text.length)
      if (!scanned) {
        expect(searched()).toEqual([2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13])
        return
      }
      clock += 300
      kasir.windowKey('Enter', { at: 1_000 + gap * code.length, searchFocused: true })
      await vi.waitFor(() => expect(kasir.state.cart).toHaveLength(1))
      expect(services.findProductByBarcode).toHaveBeenCalledWith(code)
      answerLate()
      await vi.advanceTimersByTimeAsync(250)
      expect(searched()).toEqual([2, 3, 4, 5, 6, 7])
      expect(kasir.state.search).toMatchObject({ text: '', results: [], highlight: -1 })
    } finally {
      vi.useRealTimers()
    }
  })
})

describe('held carts', () => {
  it('warns for an empty cart and calls nothing', async () => {
    const { kasir, services, toast } = setup()
    expect(await kasir.hold()).toBe(false)
    expect(toast.warning).toHaveBeenCalledWith('Keranjang kosong', 7000)
    expect(services.savePending).not.toHaveBeenCalled()
  })

  it('stores the cart with the total after points and clears the counter', async () => {
    const { kasir, services, storage, toast } = setup()
    await kasir.chooseProduct(teh, 2)
    kasir.chooseMember({ id_member: 4, nama: 'Ani' })
    kasir.applyPointDiscount({ point_digunakan: 10, potongan_rupiah: 1_000 })
    await nextTick()
    expect(await kasir.hold()).toBe(true)
    expect(services.savePending).toHaveBeenCalledWith(expect.stringContaining('"id_produk":1'), 'Ani', '', 9_000)
    expect(kasir.state).toMatchObject({ cart: [], member: null, pointDigunakan: 0, potonganPoint: 0, pendingCount: 1 })
    await nextTick()
    expect(storage.getItem(AUTOSAVE_KEY)).toBe(null)
    expect(toast.warning).toHaveBeenCalledWith('Transaksi dipending', 7000)
  })
})

describe('member', () => {
  it('choosing another member or none drops the point discount and credit', async () => {
    const { kasir } = setup()
    kasir.chooseMember({ id_member: 4, nama: 'Ani' })
    kasir.applyPointDiscount({ point_digunakan: 10, potongan_rupiah: 1_000 })
    kasir.setKredit(true)
    expect(kasir.state.payment.kredit).toBe(true)
    kasir.chooseMember({ id_member: 5, nama: 'Budi' })
    expect([kasir.state.pointDigunakan, kasir.state.potonganPoint]).toEqual([0, 0])
    kasir.chooseMember(null)
    expect(kasir.state.payment.kredit).toBe(false)
    kasir.setKredit(true)
    expect(kasir.state.payment.kredit).toBe(false)
  })
})

describe('payment', () => {
  it('posts, resets the counter and tells the change and points', async () => {
    const { kasir, services, toast } = setup()
    await kasir.open({})
    await kasir.chooseProduct(teh, 3)
    kasir.chooseMember({ id_member: 4, nama: 'Ani' })
    kasir.openPayment()
    expect(kasir.state.payment.bayar).toBe(15_000)
    kasir.setBayar(20_000)
    const result = await kasir.post('none')
    expect(result.ok).toBe(true)
    expect(services.checkout).toHaveBeenCalledWith(
      expect.objectContaining({ actor_id: 2, id_member: 4, total_harga: 15_000, bayar: 20_000, kredit: false, jatuh_tempo: null }),
    )
    expect(toast.success).toHaveBeenCalledWith('Transaksi berhasil! Kembalian: Rp 5.000 | +3 pt', 2500)
    expect(kasir.state).toMatchObject({ cart: [], member: null, saving: false })
    expect(kasir.state.payment).toMatchObject({ open: false, bayar: 0, kredit: false })
    expect(kasir.state.snapshot).toMatchObject({ idPenjualan: 'INV-1', total: 15_000, pointDidapat: 3, memberName: 'Ani' })
  })

  it('skips a best-seller reload while one still runs after quick sales', async () => {
    const waiting = []
    const getTopProducts = vi.fn(() => new Promise(resolve => waiting.push(resolve)))
    const { kasir } = setup({ services: { getTopProducts } })
    const opening = kasir.open({})
    for (const _ of [1, 2]) {
      await kasir.chooseProduct(teh, 1)
      kasir.openPayment()
      expect((await kasir.post('none')).ok).toBe(true)
    }
    expect(getTopProducts).toHaveBeenCalledTimes(1)
    waiting.shift()([{ id_produk: 1, nama_produk: 'Teh' }])
    await opening
    expect(kasir.state.topProducts).toEqual([{ id_produk: 1, nama_produk: 'Teh', rank: 1 }])
    await kasir.chooseProduct(teh, 1)
    kasir.openPayment()
    await kasir.post('none')
    expect(getTopProducts).toHaveBeenCalledTimes(2)
    waiting.shift()([])
  })

  it('keeps everything after a refusal and never posts twice at once', async () => {
    let finish
    const checkout = vi.fn(() => new Promise((_, reject) => (finish = () => reject('Pembayaran kurang dari total'))))
    const { kasir, toast } = setup({ services: { checkout } })
    await kasir.chooseProduct(teh, 1)
    kasir.openPayment()
    const first = kasir.post('none')
    expect(await kasir.post('none')).toBe(false)
    finish()
    expect(await first).toBe(false)
    expect(checkout).toHaveBeenCalledTimes(1)
    expect(toast.error).toHaveBeenCalledWith('Gagal simpan: Pembayaran kurang dari total', 2500)
    expect(kasir.state.cart).toHaveLength(1)
    expect(kasir.state.payment.open).toBe(true)
  })

  it('reports a missing Bluetooth printer after the sale is posted', async () => {
    const { kasir, toast, flush } = setup()
    await kasir.open({})
    await kasir.chooseProduct(teh, 1)
    kasir.openPayment()
    await kasir.post('bluetooth')
    await flush()
    expect(toast.error).toHaveBeenCalledWith('Printer Bluetooth belum dikonfigurasi! Buka Pengaturan → tab Printer.', 2500)
  })

  it('prints over Bluetooth with the receipt text of the posted sale', async () => {
    const { kasir, services, toast, flush } = setup({
      services: { getAllSettings: vi.fn().mockResolvedValue([{ printer_bluetooth: 'rfcomm0', lebar_kertas: '58mm' }]) },
    })
    await kasir.open({})
    await kasir.chooseProduct(teh, 1)
    kasir.openPayment()
    await kasir.post('bluetooth')
    await kasir.chooseProduct(teh, 2)
    await flush()
    const [printer, text] = services.printBluetooth.mock.calls[0]
    expect(printer).toBe('rfcomm0')
    expect(text).toContain('No        :                INV-1')
    expect(text).toContain('TOTAL     :             Rp 5.000')
    expect(toast.success).toHaveBeenCalledWith('Struk berhasil dicetak via Bluetooth ke rfcomm0', 2500)
  })
})

describe('edit mode', () => {
  const sale = {
    kode_transaksi: 'INV-20250310-0004',
    status: 'selesai',
    id_member: 4,
    nama_member: 'Ani',
    kode_member: null,
    point_digunakan: 10,
    potongan_point: 1_000,
    items: [{ id_detail: 1, id_produk: 1, id_satuan: 1, nama_produk: 'Teh', harga_jual: 4_500, jumlah: 2, subtotal: 9_000 }],
  }

  it('loads the sale with its member and point discount, no autosave and no held-cart count', async () => {
    const storage = memoryStorage({ [AUTOSAVE_KEY]: JSON.stringify({ cart: [{ id_produk: 9 }] }) })
    const { kasir, services, toast } = setup({ storage, services: { getPenjualanDetailFull: vi.fn().mockResolvedValue(sale) } })
    await kasir.open({ params: { id: 'INV-20250310-0004' } })
    expect(services.getPendingList).not.toHaveBeenCalled()
    expect(kasir.editMode.value).toBe(true)
    expect(kasir.state.kodeEdit).toBe('INV-20250310-0004')
    expect(kasir.state.member).toEqual({ id_member: 4, nama: 'Ani', kode_member: '' })
    expect(kasir.total.value).toBe(8_000)
    expect(toast.success).toHaveBeenCalledWith('Data transaksi berhasil dimuat', 2500)
    await nextTick()
    expect(JSON.parse(storage.getItem(AUTOSAVE_KEY)).cart[0].id_produk).toBe(9)
  })

  it('saves an unchanged sale with its recorded money, bonus line and stored discount even while a promotion matches its lines', async () => {
    const promo = { id_promo: 1, nama: 'Hemat', prioritas: 1, rules: [{ id_produk: 1, id_satuan: 1, beli_qty: 1, tipe_diskon: 'persen', diskon_value: 10, bonuses: [] }] }
    const bonusLine = { id_detail: 2, id_produk: 2, id_satuan: 1, nama_produk: 'Gula', harga_jual: 0, jumlah: 1, subtotal: 0, is_bonus: true }
    const { kasir, services, navigate, flush } = setup({
      services: {
        getPenjualanDetailFull: vi.fn().mockResolvedValue({ ...sale, diskon: 1_000, items: [...sale.items, bonusLine] }),
        getActivePromos: vi.fn().mockResolvedValue([promo]),
      },
    })
    await kasir.open({ params: { id: 'INV-20250310-0004' } })
    kasir.openPayment()
    expect(await kasir.saveEdit()).toBe(true)
    expect(services.updatePenjualan).toHaveBeenCalledWith({
      actor_id: 2,
      id_penjualan: 'INV-20250310-0004',
      id_member: 4,
      total_harga: 8_000,
      diskon: 1_000,
      bayar: 8_000,
      diterima: 8_000,
      items: [
        { id_produk: 1, id_satuan: 1, harga_jual: 4_500, jumlah: 2, subtotal: 9_000, is_bonus: false },
        { id_produk: 2, id_satuan: 1, harga_jual: 0, jumlah: 1, subtotal: 0, is_bonus: true },
      ],
    })
    await flush()
    expect(navigate).toHaveBeenCalledWith('/penjualan')
  })

  it('saves a line whose stored subtotal carries a discount with that subtotal, and the total with it', async () => {
    const discounted = { ...sale.items[0], subtotal: 8_700 }
    const { kasir, services } = setup({
      services: { getPenjualanDetailFull: vi.fn().mockResolvedValue({ ...sale, items: [discounted] }) },
    })
    await kasir.open({ params: { id: 'INV-20250310-0004' } })
    expect(kasir.total.value).toBe(7_700)
    kasir.openPayment()
    expect(await kasir.saveEdit()).toBe(true)
    expect(services.updatePenjualan).toHaveBeenCalledWith(
      expect.objectContaining({
        total_harga: 7_700,
        items: [{ id_produk: 1, id_satuan: 1, harga_jual: 4_500, jumlah: 2, subtotal: 8_700, is_bonus: false }],
      }),
    )
  })

  it('goes back for a void sale, and shows the failure of a load', async () => {
    const voided = setup({ services: { getPenjualanDetailFull: vi.fn().mockResolvedValue({ ...sale, status: 'void' }) } })
    await voided.kasir.open({ params: { id: 'X' } })
    expect(voided.toast.error).toHaveBeenCalledWith('Transaksi ini sudah di-void dan tidak bisa diedit', 2500)
    await voided.flush()
    expect(voided.navigate).toHaveBeenCalledWith('/penjualan')

    const missing = setup({ services: { getPenjualanDetailFull: vi.fn().mockRejectedValue('Query returned no rows') } })
    await missing.kasir.open({ query: { edit: '99' } })
    expect(missing.toast.error).toHaveBeenCalledWith('Gagal memuat transaksi: Query returned no rows', 2500)
    expect(missing.kasir.state.cart).toEqual([])
    expect(missing.kasir.state.kodeEdit).toBe('99')
  })

  it('keeps End, F3 and F4 inert and asks before cancelling', async () => {
    const { kasir, services, navigate } = setup({ services: { getPenjualanDetailFull: vi.fn().mockResolvedValue(sale) } })
    await kasir.open({ params: { id: 'X' } })
    for (const key of ['End', 'F3', 'F4']) kasir.windowKey(key)
    expect(kasir.state.payment.open).toBe(false)
    expect(kasir.state.pendingDialog).toBe(false)
    expect(services.savePending).not.toHaveBeenCalled()
    const confirm = vi.fn().mockResolvedValueOnce(false).mockResolvedValueOnce(true)
    await kasir.cancelEdit(confirm)
    expect(navigate).not.toHaveBeenCalled()
    expect(confirm.mock.calls[0][0]).toEqual({
      title: 'Batal Edit?',
      text: 'Perubahan yang sudah dibuat tidak akan disimpan.',
      color: 'warning',
      confirmText: 'Ya, Batal Edit',
      cancelText: 'Lanjut Edit',
    })
    await kasir.cancelEdit(confirm)
    expect(navigate).toHaveBeenCalledWith('/penjualan')
  })

  it('refuses to save while the amount paid is below the total', async () => {
    const { kasir, services } = setup({ services: { getPenjualanDetailFull: vi.fn().mockResolvedValue(sale) } })
    await kasir.open({ params: { id: 'X' } })
    kasir.openPayment()
    kasir.setBayar(7_999)
    expect(await kasir.saveEdit()).toBe(false)
    expect(services.updatePenjualan).not.toHaveBeenCalled()
  })
})
