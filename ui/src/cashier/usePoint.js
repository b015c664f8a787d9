// The chosen member's points at the counter: the summary, a discount
// preview, the rewards and their exchange. One state shared by the screen
// and its point card and dialogs.
import { computed, reactive } from 'vue'
import { getPointHadiahList, getPointInfoMember, previewPointDiskon, tukarPointHadiah } from '@/points/pointService'

const DEFAULTS = Object.freeze({
  saldo_point: 0,
  nilai_diskon: 0,
  bisa_redeem_diskon: false,
  bisa_redeem_hadiah: false,
  min_redeem_diskon: 0,
  min_redeem_hadiah: 0,
  nilai_per_point: 0,
  nominal_per_point: 0,
})

const failure = (e, fallback) => (typeof e === 'string' ? e : e?.message ? e.message : fallback)

export function createPoint(commands = { getPointInfoMember, previewPointDiskon, getPointHadiahList, tukarPointHadiah }) {
  const state = reactive({
    info: null,
    hadiah: [],
    preview: null,
    loadingInfo: false,
    loadingHadiah: false,
    loadingPreview: false,
    error: '',
  })
  const field = name => computed(() => state.info?.[name] ?? DEFAULTS[name])
  const summary = Object.fromEntries(Object.keys(DEFAULTS).map(name => [name, field(name)]))

  async function loadInfoMember(idMember) {
    if (!idMember) {
      state.info = null
      return
    }
    state.loadingInfo = true
    state.error = ''
    try {
      state.info = await commands.getPointInfoMember(idMember)
    } catch (e) {
      state.error = failure(e, 'Gagal memuat info point')
      state.info = null
    } finally {
      state.loadingInfo = false
    }
  }

  async function fetchPreviewDiskon(idMember, jumlahPoint) {
    state.loadingPreview = true
    try {
      state.preview = await commands.previewPointDiskon(idMember, jumlahPoint)
      return state.preview
    } catch (e) {
      state.error = failure(e, 'Gagal preview diskon')
      state.preview = null
      throw e
    } finally {
      state.loadingPreview = false
    }
  }

  async function loadDaftarHadiah(idMember) {
    state.loadingHadiah = true
    try {
      const list = await commands.getPointHadiahList(idMember ?? null)
      state.hadiah = Array.isArray(list) ? list : []
    } catch {
      state.hadiah = []
    } finally {
      state.loadingHadiah = false
    }
    return state.hadiah
  }

  async function eksekusiTukarHadiah(idMember, idHadiah) {
    let answer
    try {
      answer = await commands.tukarPointHadiah(idMember, idHadiah)
    } catch (e) {
      throw new Error(typeof e === 'string' && e ? e : e?.message || 'Gagal tukar hadiah')
    }
    await loadInfoMember(idMember)
    return answer
  }

  function resetPoint() {
    state.info = null
    state.preview = null
    state.hadiah = []
    state.error = ''
  }

  return { state, summary, loadInfoMember, fetchPreviewDiskon, loadDaftarHadiah, eksekusiTukarHadiah, resetPoint }
}

let shared = null

// The screen's one instance; `fresh` starts a new one (a new screen).
export function usePoint({ fresh = false } = {}) {
  if (fresh || shared === null) shared = createPoint()
  return shared
}

// Initials of a name: the first letters of its first two words, in capitals.
export function initials(nama) {
  const words = String(nama ?? '').trim().split(/\s+/).filter(w => w)
  if (words.length === 0) return '?'
  return words
    .slice(0, 2)
    .map(w => w[0].toUpperCase())
    .join('')
}

// The redeem field's rules, in order; true when the amount may be previewed.
export function redeemRules(minRedeem, saldo) {
  return [
    v => (v !== '' && v !== null && v !== undefined && Number(v) !== 0) || 'Wajib diisi',
    v => Number(v) >= minRedeem || `Minimal ${minRedeem} point`,
    v => Number(v) <= saldo || `Maksimal ${saldo} point`,
  ]
}

export const redeemable = (amount, minRedeem, saldo) => {
  const n = Number(amount)
  return amount !== '' && Number.isFinite(n) && n >= minRedeem && n <= saldo && n !== 0
}
