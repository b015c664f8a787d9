// The member picker of the point screens: a search 300 ms after the last
// keystroke once two characters are typed, the results, and the chosen member.
import { reactive } from 'vue'
import { createSearchTimer } from '@/master/loadQueue'

export const MIN_SEARCH_CHARS = 2
export const SEARCH_DELAY_MS = 300

export function createMemberSearch(search, { delay = SEARCH_DELAY_MS } = {}) {
  const timer = createSearchTimer(delay)
  const state = reactive({ text: '', results: [], searching: false, searched: false, selected: null })
  let asked = 0

  async function run(text) {
    const ticket = ++asked
    state.searching = true
    try {
      const rows = await search(text)
      if (ticket !== asked) return
      state.results = Array.isArray(rows) ? rows : []
      state.searched = true
    } catch (e) {
      // A failed search keeps the old results; the cashier can type again.
      if (ticket === asked) console.error('[Member] search failed:', e)
    } finally {
      if (ticket === asked) state.searching = false
    }
  }

  // Each keystroke; an emptied field drops the chosen member too. Answers
  // true when the choice was dropped.
  function input(value) {
    state.text = value ?? ''
    timer.cancel()
    asked++
    state.searching = false
    const dropped = state.text === '' && state.selected !== null
    if (state.text === '') state.selected = null
    if (state.text.length < MIN_SEARCH_CHARS) {
      state.results = []
      state.searched = false
      return dropped
    }
    const text = state.text
    timer.restart(() => run(text))
    return dropped
  }

  function choose(member) {
    timer.cancel()
    asked++
    state.selected = member
    state.text = member.nama ?? ''
    state.results = []
    state.searching = false
    state.searched = false
  }

  // "Member tidak ditemukan" shows only for a finished search that found nobody.
  const notFound = () =>
    state.selected === null &&
    state.text.length >= MIN_SEARCH_CHARS &&
    !state.searching &&
    state.searched &&
    state.results.length === 0

  return { state, input, choose, notFound }
}

// The first letter of a name in capitals, for the result badges.
export const initial = nama => (String(nama ?? '').trim()[0] ?? '?').toUpperCase()

// Code and telephone as one line.
export const memberLine = m => [m.kode_member, m.telepon].filter(v => v).join(' · ')
