import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { HEARTBEAT_MS, useCustomerDisplay, writeNames } from './useCustomerDisplay'

function link({ openFails = null, closeFails = false, showFails = null } = {}) {
  const sent = []
  const order = []
  let ready = null
  const stopped = vi.fn()
  const services = {
    openCustomerDisplay: vi.fn(async () => {
      order.push('open')
      if (openFails) throw openFails
      return null
    }),
    closeCustomerDisplay: vi.fn(async () => {
      if (closeFails) throw 'refused'
      return null
    }),
  }
  const cartNow = { items: [{ id_produk: 1 }], total: 5000, totalDiskon: 0, member: null }
  const d = useCustomerDisplay({
    cart: () => cartNow,
    emit: async (event, payload) => sent.push([event, payload]),
    listen: async (event, handler) => {
      if (event === 'cd:ready') ready = handler
      return stopped
    },
    showWindow: async (label, path) => {
      order.push(`show ${label} ${path}`)
      if (showFails) throw showFails
    },
    services,
    timers: globalThis,
  })
  return { d, sent, order, services, stopped, cartNow, fireReady: () => ready?.({ payload: {} }) }
}

const names = sent => sent.map(([e]) => e)

describe('the cashier side of the customer display', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('pings when the screen opens and sends nothing else until a display answers', async () => {
    const { d, sent } = link()
    await d.start()
    await vi.advanceTimersByTimeAsync(0)
    d.cartChanged({ items: [] })
    d.paymentOpened({ bayar: 1, total: 1 })
    d.amountChanged({ bayar: 2 })
    d.transactionDone({ bayar: 2 })
    d.dialogClosed()
    await vi.advanceTimersByTimeAsync(HEARTBEAT_MS * 3)
    expect(sent).toEqual([['cd:ping', {}]])
    expect(d.connected.value).toBe(false)
  })

  it('connects on ready: the cart at once, then a heartbeat every 3000 ms', async () => {
    const { d, sent, fireReady, cartNow } = link()
    await d.start()
    fireReady()
    await vi.advanceTimersByTimeAsync(0)
    expect(d.connected.value).toBe(true)
    expect(sent.slice(1)).toEqual([['cd:cart_update', cartNow]])
    await vi.advanceTimersByTimeAsync(HEARTBEAT_MS - 1)
    expect(names(sent)).not.toContain('cd:heartbeat')
    await vi.advanceTimersByTimeAsync(1)
    expect(names(sent).filter(n => n === 'cd:heartbeat')).toHaveLength(1)
    // A second ready restarts the one heartbeat instead of adding another.
    fireReady()
    await vi.advanceTimersByTimeAsync(HEARTBEAT_MS * 2)
    expect(names(sent).filter(n => n === 'cd:heartbeat')).toHaveLength(3)
  })

  it('sends each announcement with its payload while connected', async () => {
    const { d, sent, fireReady, cartNow } = link()
    await d.start()
    fireReady()
    await vi.advanceTimersByTimeAsync(0)
    sent.length = 0
    d.cartChanged({ items: [], total: 0, totalDiskon: 0, member: null })
    d.paymentOpened({ bayar: 73000, total: 73000 })
    d.amountChanged({ bayar: 100000 })
    d.transactionDone({ bayar: 100000 })
    d.dialogClosed()
    await vi.advanceTimersByTimeAsync(0)
    expect(sent).toEqual([
      ['cd:cart_update', { items: [], total: 0, totalDiskon: 0, member: null }],
      ['cd:payment_open', { bayar: 73000, total: 73000 }],
      ['cd:payment_update', { bayar: 100000 }],
      ['cd:transaction_success', { bayar: 100000 }],
      ['cd:cart_update', cartNow],
    ])
  })

  it('opens the window first, inside the click, then the command, and connects', async () => {
    const { d, sent, order } = link()
    const answer = await d.open()
    expect(answer).toEqual({ ok: true, text: 'Customer display dibuka' })
    expect(order).toEqual(['show customer_display /customer-display', 'open'])
    expect(d.connected.value).toBe(true)
    await vi.advanceTimersByTimeAsync(HEARTBEAT_MS)
    expect(names(sent)).toEqual(['cd:cart_update', 'cd:heartbeat'])
  })

  it('shows a failed open behind its prefix and stays as it was', async () => {
    const failed = link({ openFails: 'Gagal buka customer display: no display' })
    expect(await failed.d.open()).toEqual({
      ok: false,
      text: 'Gagal buka customer display: Gagal buka customer display: no display',
    })
    expect(failed.d.connected.value).toBe(false)

    const blocked = link({ showFails: 'Jendela baru diblokir browser.' })
    expect((await blocked.d.open()).text).toBe('Gagal buka customer display: Jendela baru diblokir browser.')
    expect(blocked.services.openCustomerDisplay).not.toHaveBeenCalled()
  })

  it('closing disconnects and stops the heartbeat, also when the command fails', async () => {
    const { d, sent, services } = link({ closeFails: true })
    await d.open()
    await d.close()
    expect(services.closeCustomerDisplay).toHaveBeenCalled()
    expect(d.connected.value).toBe(false)
    sent.length = 0
    await vi.advanceTimersByTimeAsync(HEARTBEAT_MS * 2)
    d.cartChanged({ items: [] })
    expect(sent).toEqual([])
  })

  it('stays connected when the display went away by other means, until the screen is left', async () => {
    const { d, sent, fireReady, stopped } = link()
    await d.start()
    fireReady()
    await vi.advanceTimersByTimeAsync(HEARTBEAT_MS * 2)
    expect(d.connected.value).toBe(true)
    d.stop()
    expect(stopped).toHaveBeenCalled()
    const count = sent.length
    await vi.advanceTimersByTimeAsync(HEARTBEAT_MS * 3)
    expect(sent.length).toBe(count)
  })

  it('ignores a failed send', async () => {
    const d = useCustomerDisplay({
      emit: async () => {
        throw 'down'
      },
      listen: async () => () => {},
      timers: globalThis,
    })
    await d.start()
    await vi.advanceTimersByTimeAsync(0)
  })

  it('writes both names together', () => {
    const store = new Map()
    writeNames({ setItem: (k, v) => store.set(k, v) }, 'Toko Maju', 'Sari')
    expect([...store]).toEqual([
      ['cd_store_name', 'Toko Maju'],
      ['cd_cashier_name', 'Sari'],
    ])
    writeNames(
      {
        setItem: () => {
          throw new Error('blocked')
        },
      },
      'a',
      'b',
    )
  })
})
