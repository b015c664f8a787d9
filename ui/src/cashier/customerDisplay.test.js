import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import {
  EMPTY_CART_TEXT,
  FLASH_MS,
  IDLE_MS,
  SUCCESS_MS,
  activePromoNames,
  cardBadge,
  cardMore,
  cardProducts,
  cardUntil,
  cardValue,
  createCustomerDisplay,
  documentTitle,
  itemCount,
  kembalian,
  lineTag,
  memberInitials,
  readNames,
  saleTicker,
  showsOriginalPrice,
  welcomeTicker,
} from './customerDisplay'

const line = (over = {}) => ({
  id_produk: 1,
  id_satuan: 1,
  nama_produk: 'Teh Botol',
  nama_satuan: 'PCS',
  harga_jual: 5000,
  original_price: 5000,
  qty: 1,
  subtotal: 5000,
  is_promo_item: false,
  promo_type: null,
  promo_value: null,
  manual_price: false,
  ...over,
})

function display(loadPromos = async () => []) {
  const emitted = []
  const warn = vi.fn()
  const d = createCustomerDisplay({
    emit: (event, payload) => emitted.push([event, payload]),
    loadPromos,
    warn,
    timers: { setTimeout, clearTimeout },
  })
  return { ...d, emitted, warn }
}

const cart = (items, total = 5000, extra = {}) => ({ items, total, totalDiskon: 0, member: null, ...extra })

describe('display state', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('starts on the welcome screen, idle and not connected', () => {
    const { view } = display()
    expect(view).toMatchObject({ state: 'idle', idleScreen: true, connected: false, total: 0, items: [], member: null })
  })

  it('follows the state table', () => {
    const cases = [
      // [state before, event, payload, state after, welcome screen after]
      ['idle', 'cd:cart_update', cart([line()]), 'shopping', false],
      ['payment', 'cd:cart_update', cart([line()]), 'shopping', false],
      ['success', 'cd:cart_update', cart([line()]), 'shopping', false],
      ['shopping', 'cd:cart_update', cart([], 0), 'idle', true],
      ['shopping', 'cd:cart_update', { total: 0 }, 'idle', false],
      ['payment', 'cd:cart_update', cart([], 0), 'idle', true],
      ['success', 'cd:cart_update', cart([], 0), 'success', false],
      ['success', 'cd:cart_update', { total: 0 }, 'success', false],
      ['idle', 'cd:payment_open', { bayar: 5000, total: 5000 }, 'payment', false],
      ['shopping', 'cd:payment_open', { bayar: 5000, total: 5000 }, 'payment', false],
      ['shopping', 'cd:transaction_success', { bayar: 5000 }, 'success', false],
      ['payment', 'cd:payment_update', { bayar: 7000 }, 'payment', false],
    ]
    for (const [from, event, payload, to, welcome] of cases) {
      const d = display()
      d.handle('cd:cart_update', cart([line()]))
      if (from === 'payment') d.handle('cd:payment_open', { bayar: 5000, total: 5000 })
      if (from === 'success') d.handle('cd:transaction_success', { bayar: 5000 })
      if (from === 'idle') d.handle('cd:cart_update', cart([], 0))
      expect(d.view.state, `${from} before ${event}`).toBe(from)
      d.handle(event, payload)
      expect(d.view.state, `${from} + ${event}`).toBe(to)
      expect(d.view.idleScreen, `${from} + ${event} welcome`).toBe(welcome)
      d.dispose()
    }
  })

  it('keeps the thank-you through the emptied cart and returns to welcome five seconds later', () => {
    const d = display()
    d.handle('cd:cart_update', cart([line()], 73000))
    d.handle('cd:payment_open', { bayar: 73000, total: 73000 })
    d.handle('cd:payment_update', { bayar: 100000 })
    d.handle('cd:transaction_success', { bayar: 100000 })
    d.handle('cd:cart_update', cart([], 0))
    expect(d.view).toMatchObject({ state: 'success', bayar: 100000, total: 73000, idleScreen: false })
    vi.advanceTimersByTime(SUCCESS_MS - 1)
    expect(d.view.state).toBe('success')
    vi.advanceTimersByTime(1)
    expect(d.view).toMatchObject({ state: 'idle', idleScreen: true, total: 0, bayar: 0, items: [], member: null })
  })

  it('lets the five seconds after a sale run out even over the next cart', () => {
    const d = display()
    d.handle('cd:transaction_success', { bayar: 5000 })
    vi.advanceTimersByTime(2000)
    d.handle('cd:cart_update', cart([line()]))
    expect(d.view.state).toBe('shopping')
    vi.advanceTimersByTime(SUCCESS_MS - 2000)
    expect(d.view).toMatchObject({ state: 'idle', idleScreen: true, items: [] })
    d.handle('cd:cart_update', cart([line({ qty: 2 })], 10000))
    expect(d.view).toMatchObject({ state: 'shopping', idleScreen: false })
  })

  it('takes the cart fields with their defaults, and no items keeps the sale screen', () => {
    const d = display()
    const member = { nama: 'Budi Santoso', kode_member: 'M001' }
    d.handle('cd:cart_update', cart([line()], 5000, { totalDiskon: 500, member }))
    expect(d.view).toMatchObject({ total: 5000, totalDiskon: 500, bayar: 0, member, connected: true })
    d.handle('cd:cart_update', {})
    expect(d.view).toMatchObject({ state: 'idle', total: 0, totalDiskon: 0, member: null, items: [], idleScreen: false })
    d.handle('cd:cart_update', null)
    expect(d.view.idleScreen).toBe(false)
  })

  it('opens payment with the amount paid, else the total, else 0', () => {
    const cases = [
      [{ bayar: 50000, total: 73000 }, 50000],
      [{ bayar: 0, total: 73000 }, 73000],
      [{ total: 73000 }, 73000],
      [{ bayar: 0, total: 0 }, 0],
      [{}, 0],
      [null, 0],
    ]
    for (const [payload, bayar] of cases) {
      const d = display()
      d.handle('cd:payment_open', payload)
      expect(d.view.bayar, JSON.stringify(payload)).toBe(bayar)
      expect(d.view.idleScreen).toBe(false)
      d.dispose()
    }
  })

  it('takes a missing amount as 0 on update and success', () => {
    const d = display()
    d.handle('cd:payment_open', { bayar: 5000 })
    d.handle('cd:payment_update', {})
    expect(d.view.bayar).toBe(0)
    d.handle('cd:transaction_success', null)
    expect(d.view).toMatchObject({ state: 'success', bayar: 0 })
  })

  it('returns to welcome after 30 seconds without a timed event, each of them restarting the wait', () => {
    const timed = [
      ['cd:heartbeat', {}],
      ['cd:cart_update', cart([line()])],
      ['cd:payment_open', { total: 5000 }],
      ['cd:payment_update', { bayar: 6000 }],
    ]
    for (const [event, payload] of timed) {
      const d = display()
      d.handle('cd:cart_update', cart([line()]))
      vi.advanceTimersByTime(IDLE_MS - 1000)
      d.handle(event, payload)
      vi.advanceTimersByTime(IDLE_MS - 1)
      expect(d.view.idleScreen, event).toBe(false)
      vi.advanceTimersByTime(1)
      expect(d.view, event).toMatchObject({ state: 'idle', idleScreen: true, items: [], connected: true })
      d.dispose()
    }
  })

  it('does not restart the wait for an ignored cart update', () => {
    const d = display()
    d.handle('cd:cart_update', cart([line()]))
    d.handle('cd:payment_open', { total: 5000 })
    d.handle('cd:transaction_success', { bayar: 5000 })
    vi.advanceTimersByTime(SUCCESS_MS)
    // Welcome again; now a fresh sale that ends in success, then silence.
    d.handle('cd:transaction_success', { bayar: 5000 })
    vi.advanceTimersByTime(IDLE_MS - 10)
    d.handle('cd:cart_update', cart([], 0)) // ignored: the thank-you stands
    vi.advanceTimersByTime(10)
    expect(d.view.idleScreen).toBe(true)
  })

  it('connects on a heartbeat or a cart and never disconnects', () => {
    const d = display()
    d.handle('cd:payment_open', { total: 1 })
    expect(d.view.connected).toBe(false)
    d.handle('cd:heartbeat')
    expect(d.view.connected).toBe(true)
    vi.advanceTimersByTime(IDLE_MS * 3)
    expect(d.view.connected).toBe(true)
    const other = display()
    other.handle('cd:cart_update', cart([], 0))
    expect(other.view.connected).toBe(true)
  })

  it('flashes the total for 600 ms only when it changes', () => {
    const d = display()
    d.handle('cd:cart_update', cart([line()], 5000))
    expect(d.view.flash).toBe(true)
    vi.advanceTimersByTime(FLASH_MS)
    expect(d.view.flash).toBe(false)
    d.handle('cd:cart_update', cart([line()], 5000, { member: { nama: 'Ani' } }))
    expect(d.view.flash).toBe(false)
  })

  it('answers a ping with ready', async () => {
    const d = display()
    d.handle('cd:ping', {})
    await vi.runAllTimersAsync()
    expect(d.emitted).toEqual([['cd:ready', {}]])
  })

  it('reloads the promotions on a promo update and keeps the old list when that fails', async () => {
    let answer = [{ id_promo: 1, nama: 'Hemat' }]
    const d = display(async () => {
      if (answer instanceof Error) throw answer
      return answer
    })
    await d.handle('cd:promo_update')
    expect(d.view.promos).toEqual([{ id_promo: 1, nama: 'Hemat' }])
    answer = new Error('db locked')
    await d.handle('cd:promo_update')
    expect(d.view.promos).toEqual([{ id_promo: 1, nama: 'Hemat' }])
    expect(d.warn).toHaveBeenCalledWith('Gagal load promo:', answer)
  })
})

describe('display texts', () => {
  it('reads the names with their defaults and titles the page', () => {
    const storage = new Map([['cd_store_name', 'Toko Maju']])
    expect(readNames({ getItem: k => storage.get(k) ?? null })).toEqual({ storeName: 'Toko Maju', cashierName: 'Kasir' })
    expect(readNames(null)).toEqual({ storeName: 'TOKO SAYA', cashierName: 'Kasir' })
    expect(documentTitle('Toko Maju')).toBe('Customer Display — Toko Maju')
  })

  it('never shows a change below 0', () => {
    expect(kembalian(100000, 73000)).toBe(27000)
    expect(kembalian(50000, 73000)).toBe(0)
    expect(kembalian(undefined, 5)).toBe(0)
  })

  it('shows the initials of the first two words, ? for an empty name, 👤 without a member', () => {
    expect(memberInitials({ nama: 'budi santoso wijaya' })).toBe('BS')
    expect(memberInitials({ nama: 'Ani' })).toBe('A')
    expect(memberInitials({ nama: '' })).toBe('?')
    expect(memberInitials(null)).toBe('👤')
  })

  it('tags the lines and strikes the list price only where a promotion changed it', () => {
    expect(lineTag(line({ is_promo_item: true, promo_type: 'bonus' }))).toBe('BONUS')
    expect(lineTag(line({ promo_type: 'diskon_persen', promo_value: 10 }))).toBe('-10%')
    expect(lineTag(line({ promo_type: 'diskon_nominal', promo_value: 1500 }))).toBe('-Rp1.500')
    expect(lineTag(line())).toBe('')
    expect(showsOriginalPrice(line({ harga_jual: 4500 }))).toBe(true)
    expect(showsOriginalPrice(line({ harga_jual: 4500, manual_price: true }))).toBe(false)
    expect(showsOriginalPrice(line({ original_price: null }))).toBe(false)
    expect(showsOriginalPrice(line())).toBe(false)
  })

  it('counts the lines that are not bonus lines', () => {
    expect(itemCount([line(), line({ id_produk: 2 }), line({ is_promo_item: true })])).toBe(2)
    expect(itemCount(undefined)).toBe(0)
  })

  it('badges a card by its rules', () => {
    expect(cardBadge({ rules: [{ tipe_diskon: 'nominal' }, { tipe_diskon: 'persen' }] })).toBe('🏷️ DISKON')
    expect(cardBadge({ rules: [{ tipe_diskon: 'none' }, { tipe_diskon: 'nominal' }] })).toBe('💰 HEMAT')
    expect(cardBadge({ rules: [{ tipe_diskon: 'none' }] })).toBe('🎁 BONUS')
    expect(cardBadge({ rules: [] })).toBe('🎁 BONUS')
  })

  it('gives the value line from the first rule', () => {
    const cases = [
      [[{ tipe_diskon: 'persen', diskon_value: 15 }], '15% OFF'],
      [[{ tipe_diskon: 'nominal', diskon_value: 12500 }], 'Rp 12.500'],
      [[{ tipe_diskon: 'none', bonuses: [{ bonus_qty: 1 }] }], 'GRATIS BONUS!'],
      [[{ tipe_diskon: 'none', bonuses: [] }], ''],
      [[{ tipe_diskon: 'persen', diskon_value: 0 }], ''],
      [[{ tipe_diskon: 'nominal', diskon_value: 0 }, { tipe_diskon: 'persen', diskon_value: 5 }], ''],
      [[], ''],
    ]
    for (const [rules, text] of cases) expect(cardValue({ rules }), JSON.stringify(rules)).toBe(text)
  })

  it('lists two product rows and counts the others', () => {
    const promo = {
      rules: [
        { tipe_diskon: 'persen', diskon_value: 10, id_produk: 3, nama_produk: 'Kopi', nama_satuan: 'PCS' },
        { tipe_diskon: 'none', id_produk: 4, nama_produk: null, bonuses: [{ bonus_qty: 2, nama_produk: 'Gula' }] },
        { tipe_diskon: 'nominal', diskon_value: 500, id_produk: 5, nama_produk: 'Teh' },
      ],
    }
    expect(cardProducts(promo)).toEqual([
      { name: 'Kopi', unit: '/ PCS', badge: ' -10% ' },
      { name: 'Produk #4', unit: '', badge: ' +2x Gula' },
    ])
    expect(cardMore(promo)).toBe(' +1 produk lainnya ')
    expect(cardMore({ rules: promo.rules.slice(0, 2) })).toBe('')
    expect(cardProducts({ rules: [{ tipe_diskon: 'none', id_produk: 1, nama_produk: 'A', bonuses: [{ bonus_qty: 1 }] }] })[0].badge).toBe(
      ' +1x bonus',
    )
    expect(cardProducts({ rules: [{ tipe_diskon: 'nominal', id_produk: 1, nama_produk: 'A' }] })[0].badge).toBe('')
  })

  it('dates the end of a promotion and names the first three', () => {
    expect(cardUntil({ berlaku_hingga: '2026-12-31' })).toBe(' ⏰ s/d 31 Des 2026')
    expect(cardUntil({ berlaku_hingga: null })).toBe('')
    expect(activePromoNames([{ nama: 'A' }, { nama: 'B' }, { nama: 'C' }, { nama: 'D' }])).toEqual(['A', 'B', 'C'])
  })

  it('runs the tickers three times over with their separators', () => {
    const welcome = welcomeTicker('Toko Maju')
    const once = ' ✨ Terima kasih telah berbelanja di Toko Maju \u00a0\u00a0·\u00a0\u00a0 Belanja mudah, harga terbaik \u00a0\u00a0·\u00a0\u00a0 Member dapatkan keuntungan lebih! \u00a0\u00a0·\u00a0\u00a0 '
    expect(welcome).toBe(once.repeat(3))
    expect(saleTicker().split('Simpan struk untuk penukaran \u00a0·\u00a0 ').length).toBe(4)
    expect(EMPTY_CART_TEXT).toBe(' Menunggu produk ditambahkan... ')
  })
})
