// The reward catalogue's page logic: its search, its stock chips and the
// reward form.
import { asText } from '@/utils/rules'

export const UNLIMITED = -1

export function matchesSearch(row, search) {
  const text = asText(search).trim().toLowerCase()
  if (!text) return true
  return [row.nama_hadiah, row.deskripsi].some(v => asText(v).toLowerCase().includes(text))
}

// The catalogue's stock chip.
export function stockChip(stok) {
  const n = Number(stok)
  if (n === UNLIMITED) return { text: 'Unlimited', color: 'success' }
  if (n === 0) return { text: 'Habis', color: 'error' }
  return { text: `${n} pcs`, color: 'info' }
}

export const emptyHadiahForm = () => ({
  nama_hadiah: '',
  deskripsi: '',
  foto: '',
  harga_point: 100,
  stok: 0,
  is_active: 1,
})

export function hadiahFormFrom(row) {
  return {
    nama_hadiah: row.nama_hadiah,
    deskripsi: row.deskripsi ?? '',
    foto: row.foto ?? '',
    harga_point: row.harga_point,
    stok: row.stok,
    is_active: row.is_active,
  }
}

// The screen's own refusal of a form, or null.
export function hadiahFormProblem(form) {
  if (!asText(form.nama_hadiah).trim()) return 'Nama hadiah tidak boleh kosong'
  if (!(Number(form.harga_point) >= 1)) return 'Harga point minimal 1'
  return null
}

// The record the save command receives: the name as typed, the numbers as
// numbers (an emptied field is 0), and the id of an edited reward.
export function hadiahData(form, id = null) {
  const num = v => Number(v === '' || v === null || v === undefined ? 0 : v)
  const data = {
    nama_hadiah: form.nama_hadiah,
    deskripsi: form.deskripsi,
    foto: form.foto,
    harga_point: num(form.harga_point),
    stok: num(form.stok),
    is_active: num(form.is_active),
  }
  return id === null ? data : { id, ...data }
}

// The exchange screen judges each reward against the balance it shows.
export function hasStock(reward) {
  const n = Number(reward.stok)
  return n === UNLIMITED || n > 0
}

export function canExchange(reward, balance) {
  return Boolean(reward.is_active) && hasStock(reward) && Number(balance) >= Number(reward.harga_point)
}

export function shortfall(reward, balance) {
  return Math.max(0, Number(reward.harga_point) - Number(balance))
}
