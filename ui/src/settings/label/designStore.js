// The user's label designs, kept in the web view's local storage.
import { normalisasiElemen, normalisasiKertas } from './paper'

export const KUNCI_DESAIN = 'label_templates_v1'
export const MAKS_DESAIN = 50
export const MAKS_NAMA_DESAIN = 100

const PENUH = 'Penyimpanan perangkat penuh atau tidak tersedia.'

const tempat = (storage) => storage ?? globalThis.localStorage

// Anything that is not a stored list reads as no designs.
export function bacaDesain(storage) {
  try {
    const value = JSON.parse(tempat(storage).getItem(KUNCI_DESAIN) ?? '[]')
    return Array.isArray(value) ? value : []
  } catch {
    return []
  }
}

function tulis(list, storage) {
  try {
    tempat(storage).setItem(KUNCI_DESAIN, JSON.stringify(list))
  } catch {
    throw new Error(PENUH)
  }
}

const idBaru = () =>
  `l${Date.now().toString(36)}${Array.from({ length: 4 }, () => Math.floor(Math.random() * 36).toString(36)).join('')}`

// Stores the design (new without an id, else replacing the same id) and
// answers the stored record.
export function simpanDesain(desain, storage) {
  const nama = [...String(desain?.nama ?? '').trim()].slice(0, MAKS_NAMA_DESAIN).join('')
  if (!nama) throw new Error('Nama desain wajib diisi.')
  const list = bacaDesain(storage)
  const id = desain.id ? String(desain.id) : idBaru()
  const index = list.findIndex((d) => d?.id === id)
  if (index < 0 && list.length >= MAKS_DESAIN) {
    throw new Error(`Maksimal ${MAKS_DESAIN} desain tersimpan. Hapus yang tidak terpakai dulu.`)
  }
  const record = {
    id,
    nama,
    jenis: desain.jenis === 'rak' ? 'rak' : 'produk',
    kertas: normalisasiKertas(desain.kertas),
    elemen: (Array.isArray(desain.elemen) ? desain.elemen : []).map(normalisasiElemen),
    is_default: Boolean(desain.is_default),
  }
  const next = list.map((d) =>
    record.is_default && d?.jenis === record.jenis && d.id !== id ? { ...d, is_default: false } : d,
  )
  if (index < 0) next.push(record)
  else next[index] = record
  tulis(next, storage)
  return record
}

export function hapusDesainTersimpan(id, storage) {
  tulis(
    bacaDesain(storage).filter((d) => d?.id !== id),
    storage,
  )
}
