// The cashier screen's state and what its buttons, keys and dialogs do:
// choosing products into the cart, held carts, the member's point discount,
// payment and receipt, and the edit of a posted sale. The components only
// show this state and call these actions; commands, storage, notifications,
// navigation and timers come in as `deps`, so tests can stand in for them.
import { computed, reactive, watch } from 'vue'
import { createLoadQueue, createSearchTimer } from '@/master/loadQueue'
import {
  addInUnit,
  addRow,
  carriedSavings,
  cartTotal,
  clearSavedCart,
  minusLine,
  plusLine,
  promoSavings,
  removeLine,
  restoreCart,
  saveCart,
  setManualPrice,
} from './cart'
import {
  SEARCH_DELAY_MS,
  SEARCH_MIN_CHARS,
  emptyScanner,
  handleKey,
  inputTime,
  keyTime,
  moveSelection,
  parseScan,
  scannedUnitIndex,
  searchAllowed,
  takeScan,
  wrapHighlight,
} from './counterInput'
import { checkoutInput, paymentFigures, postedNotice, readPrintMode, writePrintMode } from './payment'
import { createPromoRunner } from './promoEngine'
import { createReceiptPrinter } from './receiptPrinter'
import { createSaleEdit } from './saleEdit'
import { errorText } from './usePrint'

export const STORE_NAME_KEY = 'cd_store_name'
export const CASHIER_NAME_KEY = 'cd_cashier_name'

const readKey = (storage, key) => {
  try {
    return storage.getItem(key) ?? ''
  } catch {
    return ''
  }
}
const writeKey = (storage, key, value) => {
  try {
    storage.setItem(key, value)
  } catch {
    // blocked storage
  }
}

// The edit id of the route: "/penjualan/edit/:id" or "?edit=".
export function editIdOf(route) {
  const id = route?.params?.id ?? route?.query?.edit
  return id === undefined || id === null || id === '' ? null : String(id)
}

export function createKasir(deps) {
  const { services, storage, toast, navigate, actorId, userName, display, point, focusSearch = () => {} } = deps
  const later = deps.later ?? ((fn, ms) => setTimeout(fn, ms))
  const now = deps.now ?? (() => Date.now())
  // The clock of key events' time stamps, for a key that carries none.
  const keyClock = deps.keyClock ?? (() => globalThis.performance?.now() ?? Date.now())

  const state = reactive({
    editId: null,
    kodeEdit: '',
    cart: [],
    member: null,
    pointDigunakan: 0,
    potonganPoint: 0,
    setting: null,
    storeName: readKey(storage, STORE_NAME_KEY) || 'TOKO SAYA',
    figures: { count: 0, revenue: 0, items: 0 },
    topProducts: [],
    pendingCount: 0,
    promos: [],
    search: { text: '', results: [], highlight: -1, loading: false },
    scanner: emptyScanner(),
    scanning: false,
    cartNav: { on: false, index: 0 },
    unitDialog: { open: false, product: null, units: [], highlight: 0 },
    priceDialog: { open: false, index: -1, value: 0 },
    memberPicker: false,
    pendingDialog: false,
    payment: { open: false, bayar: 0, kredit: false, jatuhTempo: '', printMode: readPrintMode(storage) },
    saving: false,
    printing: false,
    snapshot: null,
  })

  const editMode = computed(() => state.editId !== null)
  // Every key replaces the scanner state; the screen reads only this figure
  // of it, so a key that leaves it alone renders nothing.
  const pendingQty = computed(() => state.scanner.pendingQty)
  const total = computed(() => cartTotal(state.cart, state.potonganPoint))
  const savings = computed(() => promoSavings(state.cart) + carriedSavings(state.cart))
  const figures = computed(() =>
    paymentFigures({
      bayar: state.payment.bayar,
      total: total.value,
      kredit: state.payment.kredit,
      member: state.member,
      jatuhTempo: state.payment.jatuhTempo,
    }),
  )
  const cashierName = computed(() => userName() || readKey(storage, CASHIER_NAME_KEY) || 'Kasir')

  function announceCart() {
    display.cartChanged({ items: state.cart, total: total.value, totalDiskon: savings.value, member: state.member })
  }

  function notify(color, text) {
    toast[color](text, color === 'warning' ? 7000 : 2500)
  }

  const promoRunner = createPromoRunner({
    cart: () => state.cart,
    promos: () => state.promos,
    lookupBonus: services.getProductDetailForBonus,
  })
  const runPromos = () => promoRunner.run()

  // The autosave and the display follow every change of the cart and of
  // its member (a member chosen for a sale comes back with it on a reload).
  const autosave = () => {
    if (!editMode.value) saveCart(storage, state.cart, state.member, now())
    announceCart()
  }
  watch(() => state.cart, autosave, { deep: true })
  watch(() => state.member, autosave)

  // ---- Opening ---------------------------------------------------------------------

  async function open(route) {
    state.editId = editIdOf(route)
    // A name typed meanwhile in the display dialog stays the person's.
    const nameAtOpen = state.storeName
    const loads = [
      services
        .getAllSettings()
        .then(rows => {
          state.setting = Array.isArray(rows) && rows.length > 0 ? rows[0] : null
          if (state.setting?.nama_perusahaan && state.storeName === nameAtOpen) {
            state.storeName = state.setting.nama_perusahaan
            writeKey(storage, STORE_NAME_KEY, state.storeName)
          }
        })
        .catch(e => console.error('Gagal load setting:', e)),
      services
        .getActivePromos()
        .then(list => {
          state.promos = Array.isArray(list) ? list : []
        })
        .catch(e => console.error('Promo load failed:', e)),
      loadFigures(),
      services.cleanExpiredPoint().catch(e => console.error('[Point] Clean expired failed:', e)),
    ]
    if (!editMode.value) {
      const restored = restoreCart(storage)
      if (restored) {
        state.cart = restored.cart
        state.member = restored.member
      }
      loads.push(
        services
          .getPendingList()
          .then(rows => {
            if (Array.isArray(rows)) state.pendingCount = rows.length
          })
          .catch(() => {}),
      )
    }
    await Promise.all(loads)
    if (editMode.value) await loadEdit()
    // A member restored with the sale shows their points as one chosen now
    // does (read once the expired points are cleared).
    else if (state.member?.id_member && !point.state.info) point.loadInfoMember(state.member.id_member)
    focusSearch()
  }

  function loadFigures() {
    return Promise.all([
      services
        .getTodayStats()
        .then(s => {
          if (s) state.figures = { count: s.count ?? 0, revenue: s.revenue ?? 0, items: s.items ?? 0 }
        })
        .catch(() => {}),
      loadTopProducts(),
    ])
  }

  // A till selling every few seconds asks again after each sale; while one
  // load runs, a further one is skipped rather than stacked beside it.
  let topProductsLoading = null
  function loadTopProducts() {
    if (topProductsLoading) return topProductsLoading
    topProductsLoading = services
      .getTopProducts(5)
      .then(rows => {
        state.topProducts = (Array.isArray(rows) ? rows : []).slice(0, 5).map((r, i) => ({ ...r, rank: i + 1 }))
      })
      .catch(e => console.error('Top products load failed:', e))
      .finally(() => {
        topProductsLoading = null
      })
    return topProductsLoading
  }

  // ---- Products into the cart ---------------------------------------------------

  function resetInput() {
    state.scanner = { ...state.scanner, pendingQty: 1 }
    closeUnitDialog(false)
    state.search.text = ''
    state.search.results = []
    state.search.highlight = -1
    focusSearch()
  }

  async function afterAdd(result, { closeDialog = false } = {}) {
    if (!result.ok) {
      notify('error', result.message)
      if (closeDialog) closeUnitDialog()
      else focusSearch()
      return false
    }
    await runPromos()
    resetInput()
    return true
  }

  // While a product's units are on their way, the unit dialog's keys typed
  // meanwhile wait for them, and act on the dialog once it opens.
  const unitsLoad = { loading: false, keys: [] }
  // Scans made while another is looked up or a unit is being chosen, added
  // in turn once the counter is free.
  const scansWaiting = []

  // A product from the search, the best sellers or a scan, with quantity q;
  // `scanned` is the code a scan found it by.
  async function chooseProduct(row, q, scanned = null) {
    const qty = q ?? (state.scanner.pendingQty > 1 ? state.scanner.pendingQty : 1)
    let choices = null
    unitsLoad.loading = true
    unitsLoad.keys = []
    try {
      choices = await services.getProductUnits(row.id_produk)
    } catch {
      choices = null
    } finally {
      unitsLoad.loading = false
    }
    const typed = unitsLoad.keys
    unitsLoad.keys = []
    if (Array.isArray(choices) && choices.length > 1) {
      state.unitDialog = { open: true, product: row, units: choices, highlight: scanned === null ? 0 : scannedUnitIndex(choices, row, scanned) }
      state.scanner = { ...state.scanner, pendingQty: qty }
      for (const key of typed) {
        if (!state.unitDialog.open) break
        unitDialogKey(key)
        // What follows a choice or a cancel was typed for a dialog now closing.
        if (key === 'Enter' || key === 'Escape') break
      }
      return true
    }
    if (Array.isArray(choices) && choices.length === 1) {
      return afterAdd(addInUnit(state.cart, row, choices[0], qty, state.scanner.pendingQty))
    }
    return afterAdd(addRow(state.cart, row, qty, state.scanner.pendingQty))
  }

  function pickUnit(index = state.unitDialog.highlight) {
    const { product, units } = state.unitDialog
    const unit = units[index]
    if (!product || !unit) return Promise.resolve(false)
    return afterAdd(addInUnit(state.cart, product, unit, undefined, state.scanner.pendingQty), { closeDialog: true })
  }

  function closeUnitDialog(refocus = true) {
    state.unitDialog = { open: false, product: null, units: [], highlight: 0 }
    if (refocus) focusSearch()
    nextScan()
  }

  function unitDialogKey(key) {
    const d = state.unitDialog
    if (!d.open) {
      if (unitsLoad.loading) unitsLoad.keys.push(key)
      return Promise.resolve(false)
    }
    if (key === 'ArrowDown' || key === 'ArrowUp') d.highlight = wrapHighlight(key, d.highlight, d.units.length)
    else if (key === 'Enter') return pickUnit()
    else if (key === 'Escape') closeUnitDialog()
    return Promise.resolve(false)
  }

  async function changeLine(change, index) {
    const result = change(state.cart, index)
    if (result.message) notify('error', result.message)
    if (result.ok) await runPromos()
    return result.ok
  }
  const plus = index => changeLine(plusLine, index)
  const minus = index => changeLine(minusLine, index)
  async function remove(index) {
    const ok = await changeLine(removeLine, index)
    focusSearch()
    return ok
  }

  function openPriceDialog(index) {
    const line = state.cart[index]
    if (!line || line.is_promo_item) return
    state.priceDialog = { open: true, index, value: line.harga_jual }
  }

  async function savePrice() {
    const line = state.cart[state.priceDialog.index]
    const result = setManualPrice(line, state.priceDialog.value)
    if (!result.ok) {
      if (result.message) notify('error', result.message)
      return false
    }
    state.priceDialog = { open: false, index: -1, value: 0 }
    await runPromos()
    return true
  }

  // ---- Search and scanner ---------------------------------------------------------

  const searchTimer = createSearchTimer(SEARCH_DELAY_MS)
  const searchBusy = { value: false }
  const searchQueue = createLoadQueue({
    busy: searchBusy,
    perform: request => (request.skip ? null : services.queryProducts(request.text)),
    apply: (rows, request) => {
      state.search.loading = false
      // A scan that cleared the field meanwhile, or more typing, leaves the
      // answer for a text the field no longer holds: Enter must not add it.
      if (request.skip || request.text !== state.search.text) return
      state.search.results = Array.isArray(rows) ? rows : []
      state.search.highlight = state.search.results.length > 0 ? 0 : -1
    },
    fail: e => {
      state.search.loading = false
      console.error('Search error:', e)
    },
  })

  // The key the window handler saw last: its time stamp and when it was handled.
  let lastKey = null

  // Each input of the search field. An answer that is not the latest call's
  // is dropped, so Enter never adds a stale row.
  function searchInput(value) {
    state.search.text = value ?? ''
    const now = inputTime(lastKey, keyClock())
    if (!searchAllowed({ text: state.search.text, scanning: state.scanning, scanner: state.scanner, now })) return
    if (state.search.text.length < SEARCH_MIN_CHARS) {
      searchTimer.cancel()
      state.search.results = []
      state.search.highlight = -1
      if (searchBusy.value) searchQueue.ask({ skip: true })
      return
    }
    const text = state.search.text
    searchTimer.restart(() => {
      state.search.loading = true
      searchQueue.ask({ text })
    })
  }

  function searchKey(key) {
    const s = state.search
    if (s.results.length === 0) return false
    if (key === 'ArrowDown' || key === 'ArrowUp') {
      s.highlight = wrapHighlight(key, s.highlight, s.results.length)
      return true
    }
    if (key === 'Enter' && s.highlight >= 0) {
      chooseProduct(s.results[s.highlight])
      return true
    }
    return false
  }

  // The counter is busy with a product: a scan is looked up, its units are
  // on their way, or a unit is being chosen.
  const productBusy = () => state.scanning || unitsLoad.loading || state.unitDialog.open

  // The next scan that waited, once the counter is free.
  function nextScan() {
    if (productBusy() || scansWaiting.length === 0) return
    processScan(scansWaiting.shift())
  }

  async function processScan(text) {
    if (!text) return
    if (productBusy()) {
      scansWaiting.push(text)
      return
    }
    state.scanning = true
    searchTimer.cancel()
    state.search.text = ''
    state.search.results = []
    state.search.highlight = -1
    const { code, qty } = parseScan(text)
    try {
      const row = await services.findProductByBarcode(code.trim())
      if (row) await chooseProduct(row, qty, code.trim())
      else notify('warning', `Barcode tidak ditemukan: ${code}`)
    } catch (e) {
      console.error('Barcode lookup failed:', e)
    } finally {
      // The scanner's buffer is left alone: its Enter took this scan's
      // characters, and what it holds now is the next scan, still coming.
      state.scanning = false
      // The field was disabled while the scan ran: it takes the focus back
      // once enabled again, so the next letters and Tab go where they should.
      if (!state.unitDialog.open) focusSearch()
      nextScan()
    }
  }

  // The window key handler's decision, carried out. `searchFocused` tells
  // whether the search field has the focus, `shift` whether Shift is held,
  // `at` is the key event's time stamp. Answers { prevent, consume }.
  function windowKey(key, { searchFocused = false, dialogFocused = false, controlFocused = false, shift = false, at } = {}) {
    const view = {
      unitDialog: state.unitDialog.open,
      unitsLoading: unitsLoad.loading,
      paymentDialog: state.payment.open,
      memberPicker: state.memberPicker,
      priceDialog: state.priceDialog.open,
      cartNav: state.cartNav.on,
      editMode: editMode.value,
      cartEmpty: state.cart.length === 0,
      searchFocused,
      dialogFocused,
      controlFocused,
      shift,
    }
    const handledAt = keyClock()
    lastKey = { stamp: keyTime(at, () => handledAt), handledAt }
    const answer = handleKey(state.scanner, view, key, lastKey.stamp)
    state.scanner = answer.scanner
    const nav = state.cartNav
    switch (answer.action) {
      case 'closeUnitDialog':
        closeUnitDialog()
        break
      case 'closePayment':
        closePayment()
        break
      case 'closeMemberPicker':
        state.memberPicker = false
        focusSearch()
        break
      case 'closePriceDialog':
        state.priceDialog = { open: false, index: -1, value: 0 }
        break
      case 'endCartNav':
        nav.on = false
        focusSearch()
        break
      case 'unitDialogKey':
        unitDialogKey(key)
        break
      case 'openPayment':
        openPayment()
        break
      case 'hold':
        hold()
        break
      case 'openDrafts':
        state.pendingDialog = true
        break
      case 'focusSearch':
        nav.on = false
        focusSearch()
        break
      case 'startCartNav':
        nav.on = true
        nav.index = 0
        break
      case 'navDown':
      case 'navUp':
        nav.index = moveSelection(answer.action, nav.index, state.cart.length)
        break
      case 'plus':
        plus(nav.index)
        break
      case 'minus':
        minus(nav.index).then(() => (nav.index = moveSelection('remove', nav.index, state.cart.length)))
        break
      case 'remove':
        remove(nav.index).then(() => {
          nav.index = moveSelection('remove', nav.index, state.cart.length)
          if (state.cart.length === 0) nav.on = false
        })
        break
      case 'scan': {
        const taken = takeScan(state.scanner)
        state.scanner = taken.scanner
        processScan(taken.text)
        break
      }
    }
    return { prevent: answer.prevent, consume: answer.consume }
  }

  // ---- Member and points ------------------------------------------------------------

  // Another member, or none, drops the point discount: otherwise the new
  // member's points would pay for a discount the previous member asked for.
  function chooseMember(member) {
    state.member = member ?? null
    state.memberPicker = false
    clearPointDiscount()
    point.resetPoint()
    if (!member?.id_member) state.payment.kredit = false
    if (member?.id_member) point.loadInfoMember(member.id_member)
    focusSearch()
  }

  function clearMember() {
    state.member = null
    point.resetPoint()
    clearPointDiscount()
    if (state.payment.kredit) state.payment.kredit = false
  }

  function applyPointDiscount({ point_digunakan, potongan_rupiah }) {
    state.pointDigunakan = Number(point_digunakan) || 0
    state.potonganPoint = Number(potongan_rupiah) || 0
  }

  function clearPointDiscount() {
    state.pointDigunakan = 0
    state.potonganPoint = 0
  }

  // ---- Held carts ---------------------------------------------------------------------

  async function hold() {
    if (state.cart.length === 0) {
      notify('warning', 'Keranjang kosong')
      return false
    }
    try {
      await services.savePending(JSON.stringify(state.cart), state.member?.nama ?? 'UMUM', '', total.value)
    } catch (e) {
      notify('error', `Gagal pending: ${errorText(e)}`)
      return false
    }
    state.cart = []
    state.member = null
    clearPointDiscount()
    point.resetPoint()
    clearSavedCart(storage)
    state.pendingCount += 1
    notify('warning', 'Transaksi dipending')
    focusSearch()
    return true
  }

  async function pendingLoaded(cart) {
    state.cart = Array.isArray(cart) ? cart : []
    state.pendingCount = Math.max(0, state.pendingCount - 1)
    await runPromos()
  }

  function pendingDeleted() {
    state.pendingCount = Math.max(0, state.pendingCount - 1)
  }

  // ---- Payment ---------------------------------------------------------------------------

  function openPayment() {
    if (state.cart.length === 0) {
      notify('warning', 'Keranjang kosong')
      return false
    }
    state.payment.bayar = total.value
    state.payment.open = true
    display.paymentOpened({ bayar: state.payment.bayar, total: total.value })
    return true
  }

  function closePayment() {
    state.payment.open = false
    display.dialogClosed()
    focusSearch()
  }

  function setBayar(value) {
    state.payment.bayar = value
    display.amountChanged({ bayar: value })
  }

  function setPrintMode(mode) {
    state.payment.printMode = mode
    writePrintMode(storage, mode)
  }

  function setKredit(on) {
    state.payment.kredit = Boolean(on) && Boolean(state.member?.id_member)
  }

  // Posts the sale; `mode` is the print mode of the moment.
  async function post(mode = state.payment.printMode) {
    if (!figures.value.canPay || state.saving || state.cart.length === 0) return false
    state.saving = true
    const kredit = state.payment.kredit
    const data = checkoutInput({
      actorId: actorId(),
      member: state.member,
      total: total.value,
      diskon: savings.value,
      bayar: state.payment.bayar,
      kredit,
      jatuhTempo: state.payment.jatuhTempo,
      pointDigunakan: state.pointDigunakan,
      potonganPoint: state.potonganPoint,
      cart: state.cart,
    })
    let answer
    try {
      answer = await services.checkout(data)
    } catch (e) {
      notify('error', `Gagal simpan: ${errorText(e)}`)
      state.saving = false
      return false
    }
    display.transactionDone({ bayar: state.payment.bayar })
    const kembalian = figures.value.kembalian
    const kreditSisa = kredit ? figures.value.kreditSisa : 0
    state.snapshot = {
      idPenjualan: answer?.id_penjualan ?? '',
      cart: JSON.parse(JSON.stringify(state.cart)),
      total: total.value,
      totalDiskon: savings.value,
      bayar: Number(state.payment.bayar) || 0,
      memberName: state.member?.nama ?? '',
      potonganPoint: state.potonganPoint,
      pointDipakai: state.pointDigunakan,
      pointDidapat: Number(answer?.point_didapat) || 0,
      kreditSisa,
      jatuhTempo: kredit ? state.payment.jatuhTempo : '',
    }
    state.cart = []
    state.member = null
    Object.assign(state.payment, { bayar: 0, kredit: false, jatuhTempo: '', open: false })
    clearPointDiscount()
    point.resetPoint()
    clearSavedCart(storage)
    display.dialogClosed()
    focusSearch()
    const notice = postedNotice(answer, { kreditSisa, kembalian })
    notify(notice.color, notice.text)
    state.saving = false
    loadFigures()
    const printing = new Promise(resolve => {
      later(async () => {
        if (mode === 'usb') await doPrint()
        else if (mode === 'bluetooth') await doPrintBluetooth()
        resolve()
      }, 350)
    })
    return { ok: true, printing }
  }

  const { doPrint, doPrintBluetooth } = createReceiptPrinter({ state, cashierName, services, notify })

  // ---- Edit of a posted sale ------------------------------------------------------------

  const { loadEdit, saveEdit, cancelEdit } = createSaleEdit({
    state,
    services,
    display,
    navigate,
    actorId,
    later,
    notify,
    total,
    savings,
    figures,
    runPromos,
  })

  return {
    state,
    editMode,
    total,
    savings,
    pendingQty,
    figures,
    cashierName,
    open,
    chooseProduct,
    pickUnit,
    closeUnitDialog,
    plus,
    minus,
    remove,
    openPriceDialog,
    savePrice,
    searchInput,
    searchKey,
    processScan,
    windowKey,
    chooseMember,
    clearMember,
    applyPointDiscount,
    clearPointDiscount,
    hold,
    pendingLoaded,
    pendingDeleted,
    openPayment,
    closePayment,
    setBayar,
    setPrintMode,
    setKredit,
    post,
    doPrint,
    doPrintBluetooth,
    saveEdit,
    cancelEdit,
    runPromos,
    dispose: () => {
      searchTimer.cancel()
      scansWaiting.length = 0
    },
  }
}
