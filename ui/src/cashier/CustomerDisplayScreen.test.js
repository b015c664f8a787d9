// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { emit, invoke, listen } from '@/shell/bridge'
import { answerCommands } from '@/testing/fakeProgram'
import { mountWithVuetify } from '@/testing/mountWithVuetify'
import CustomerDisplayScreen from './CustomerDisplayScreen.vue'
import { DISPLAY_EVENTS } from './customerDisplay'

vi.mock('@/shell/bridge', () => ({ invoke: vi.fn(), emit: vi.fn(async () => null), listen: vi.fn() }))

// Each subscription is answered by hand, as a slow program would: its
// handler counts only from then on, as with the page bridge.
let handlers
let answers
let stopped
beforeEach(() => {
  vi.clearAllMocks()
  localStorage.clear()
  handlers = {}
  answers = []
  stopped = []
  answerCommands(invoke, { db_get_active_promos: [] })
  listen.mockImplementation(
    (event, handler) =>
      new Promise(resolve =>
        answers.push(() => {
          handlers[event] = handler
          resolve(() => stopped.push(event))
        }),
      ),
  )
})

let wrapper
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  document.body.innerHTML = ''
})

const readySent = () => emit.mock.calls.filter(([event]) => event === 'cd:ready').length
const shown = name => document.querySelector(`[data-test="${name}"]`)

// Answers the waiting subscriptions one by one, as they are asked for.
async function answerListens(count) {
  for (let i = 0; i < count; i++) {
    await flushPromises()
    answers.shift()()
  }
  await flushPromises()
}

describe('the customer display screen', () => {
  it('says it is ready only once all its subscriptions stand, and shows the sale the counter answers however late', async () => {
    localStorage.setItem('cd_store_name', 'Toko Berkah Jaya')
    wrapper = mountWithVuetify(CustomerDisplayScreen)
    await answerListens(DISPLAY_EVENTS.length - 1)
    expect(readySent()).toBe(0)
    await answerListens(1)
    expect(Object.keys(handlers)).toEqual([...DISPLAY_EVENTS])
    expect(readySent()).toBe(1)
    expect(shown('cd-store-name').textContent).toBe('Toko Berkah Jaya')

    handlers['cd:cart_update']({
      payload: {
        items: [{ id_produk: 1, id_satuan: 1, nama_produk: 'Beras Premium 5kg', nama_satuan: 'PCS', qty: 1, harga_jual: 73000, subtotal: 73000 }],
        total: 73000,
        totalDiskon: 0,
        member: null,
      },
    })
    await flushPromises()
    expect(shown('cd-welcome')).toBe(null)
    expect(shown('cd-item').textContent).toContain('Beras Premium 5kg')
    expect(shown('cd-total').textContent).toBe('Rp 73.000')
    expect(document.querySelector('.cd-sale-store').textContent).toBe('Toko Berkah Jaya')
  })

  it('left before its subscriptions stand, it ends them as they come and never says ready', async () => {
    wrapper = mountWithVuetify(CustomerDisplayScreen)
    await answerListens(2)
    wrapper.unmount()
    wrapper = null
    await answerListens(1)
    expect(stopped).toEqual(['cd:heartbeat', 'cd:cart_update', 'cd:payment_open'])
    expect(readySent()).toBe(0)
  })
})
