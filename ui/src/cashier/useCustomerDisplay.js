// The counter's side of the customer display: the connection to the display
// page, its heartbeat, and the cart, member and payment announced to it.
// Until the display is connected every announcement is dropped.
import { ref } from 'vue'
import { emit as bridgeEmit, listen as bridgeListen, showWindow as bridgeShowWindow } from '@/shell/bridge'
import { CASHIER_NAME_KEY, STORE_NAME_KEY } from './customerDisplay'
import { closeCustomerDisplay, openCustomerDisplay } from './kasirService'

export const HEARTBEAT_MS = 3000
export const DISPLAY_LABEL = 'customer_display'
export const DISPLAY_PATH = '/customer-display'
export const OPENED_NOTICE = 'Customer display dibuka'
export const OPEN_FAILED_PREFIX = 'Gagal buka customer display: '

// Both names go to browser storage together, where the display reads them.
export function writeNames(storage, storeName, cashierName) {
  try {
    storage?.setItem(STORE_NAME_KEY, storeName ?? '')
    storage?.setItem(CASHIER_NAME_KEY, cashierName ?? '')
  } catch {
    // Blocked storage: the display keeps its defaults.
  }
}

const errorText = e => (typeof e === 'string' ? e : e?.message || String(e))

// `cart` gives the cart announcement of the moment: {items, total, totalDiskon, member}.
export function useCustomerDisplay(options = {}) {
  const {
    cart = () => ({ items: [], total: 0, totalDiskon: 0, member: null }),
    emit = bridgeEmit,
    listen = bridgeListen,
    showWindow = bridgeShowWindow,
    services = { openCustomerDisplay, closeCustomerDisplay },
    timers = globalThis,
  } = options
  const connected = ref(false)
  let heartbeat = null
  let stopListening = null
  let left = false

  // A failed send is of no concern to the counter.
  function quietly(event, payload) {
    Promise.resolve()
      .then(() => emit(event, payload))
      .catch(() => {})
  }

  function send(event, payload) {
    if (connected.value) quietly(event, payload)
  }

  function stopHeartbeat() {
    if (heartbeat !== null) timers.clearInterval(heartbeat)
    heartbeat = null
  }

  function connect() {
    connected.value = true
    stopHeartbeat()
    heartbeat = timers.setInterval(() => send('cd:heartbeat', {}), HEARTBEAT_MS)
    send('cd:cart_update', cart())
  }

  // The screen opened: a display already open answers the ping and connects.
  async function start() {
    left = false
    try {
      const stop = await listen('cd:ready', () => connect())
      if (left) {
        Promise.resolve(stop()).catch(() => {})
        return
      }
      stopListening = stop
    } catch {
      // Without the event stream only "Buka Display" connects.
    }
    quietly('cd:ping', {})
  }

  // The screen was left: nothing more is sent.
  function stop() {
    left = true
    stopHeartbeat()
    if (stopListening) Promise.resolve(stopListening()).catch(() => {})
    stopListening = null
  }

  // Opens (or rebuilds) the display; answers the text to show the cashier.
  // Call it straight from the click, so a browser lets its tab open.
  async function open() {
    try {
      await showWindow(DISPLAY_LABEL, DISPLAY_PATH)
      await services.openCustomerDisplay()
    } catch (e) {
      return { ok: false, text: OPEN_FAILED_PREFIX + errorText(e) }
    }
    connect()
    return { ok: true, text: OPENED_NOTICE }
  }

  async function close() {
    try {
      await services.closeCustomerDisplay()
    } catch {
      // The counter lets the display go either way.
    }
    connected.value = false
    stopHeartbeat()
  }

  return {
    connected,
    cartChanged: payload => send('cd:cart_update', payload),
    paymentOpened: payload => send('cd:payment_open', payload),
    amountChanged: payload => send('cd:payment_update', payload),
    transactionDone: payload => send('cd:transaction_success', payload),
    dialogClosed: () => send('cd:cart_update', cart()),
    start,
    stop,
    open,
    close,
  }
}
