// The price check: each keystroke searches, the unit rows of the reply are
// grouped by product, and the arrow keys, Enter and Escape move through a
// list of several products. Only the latest search's reply is ever shown.
import { reactive, ref } from 'vue'
import { createLoadQueue } from '@/master/loadQueue'

export const MIN_SEARCH_CHARS = 2

const UNIT_FIELDS = ['id_satuan', 'nama_satuan', 'harga_jual', 'harga_beli', 'konversi', 'stok_satuan', 'kode_produk_satuan']

// One group per product in order of first appearance: the fields of its first
// row and its units in reply order.
export function groupRows(rows) {
  const groups = []
  const byProduct = new Map()
  for (const row of Array.isArray(rows) ? rows : []) {
    let group = byProduct.get(row.id_produk)
    if (!group) {
      group = { ...row, satuans: [] }
      byProduct.set(row.id_produk, group)
      groups.push(group)
    }
    group.satuans.push(Object.fromEntries(UNIT_FIELDS.map(f => [f, row[f]])))
  }
  return groups
}

// The highlighted position after an arrow key, among count groups (-1: none).
export function moveHighlight(key, highlight, count) {
  if (key === 'ArrowDown') return Math.min(highlight + 1, count - 1)
  if (key === 'ArrowUp') return highlight <= 0 ? 0 : highlight - 1
  return highlight
}

// A unit's barcode in parentheses, empty ones for a unit without.
export const barcodeText = unit => `(${unit.kode_produk_satuan ?? ''})`

// The screen's state over `query`, the command that answers the unit rows of
// a search text.
export function createCekHarga(query) {
  const loading = ref(false)
  const state = reactive({ text: '', rows: [], groups: [], selected: null, highlight: -1 })

  const queue = createLoadQueue({
    busy: loading,
    // A short text asks only so that a reply still on its way is dropped.
    perform: request => (request.skip ? null : query(request.text)),
    apply: (answer, request) => {
      if (request.skip) return
      state.rows = Array.isArray(answer) ? answer : []
      state.groups = groupRows(state.rows)
      state.highlight = -1
      state.selected = state.groups.length === 1 ? state.groups[0] : null
    },
    fail: error => console.error('Search error:', error),
  })

  function clearResults() {
    state.rows = []
    state.groups = []
    state.selected = null
    state.highlight = -1
  }

  // Each input event of the field; the clear button (null) only empties the
  // text and leaves what is shown until the next input.
  function input(value) {
    if (value === null || value === undefined) {
      state.text = ''
      return Promise.resolve()
    }
    state.text = String(value)
    if (state.text.length < MIN_SEARCH_CHARS) {
      clearResults()
      return loading.value ? queue.ask({ skip: true }) : Promise.resolve()
    }
    return queue.ask({ text: state.text })
  }

  function select(group) {
    state.selected = group
    state.highlight = -1
  }

  // The field's keys, which act only while the last reply holds several products.
  function keydown(event) {
    const count = state.groups.length
    if (count < 2) return
    switch (event.key) {
      case 'ArrowDown':
      case 'ArrowUp':
        event.preventDefault()
        state.highlight = moveHighlight(event.key, state.highlight, count)
        break
      case 'Enter':
        event.preventDefault()
        if (state.highlight >= 0) select(state.groups[state.highlight])
        break
      case 'Escape':
        state.selected = null
        state.highlight = -1
        break
    }
  }

  // Which of the five views shows below the field.
  function view() {
    if (loading.value) return 'loading'
    if (state.selected) return 'detail'
    if (state.groups.length > 1) return 'list'
    if (state.text !== '') return 'not-found'
    return 'placeholder'
  }

  return { state, loading, input, select, keydown, view }
}
