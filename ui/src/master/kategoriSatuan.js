// What differs between the category and the unit panels of the reference
// page: texts, icons, form fields and commands.
import { formatTanggal } from '@/utils/format'
import { required, urutanRule, urutanText, urutanValue } from './masterRules'
import {
  createKategori,
  createSatuan,
  deleteKategori,
  deleteSatuan,
  getKategoriAll,
  getSatuanAll,
  updateKategori,
  updateSatuan,
} from './masterService'

// Unit 1 is the built-in unit, which the program never deletes.
export const BUILT_IN_SATUAN = 1

const URUTAN_FIELD = Object.freeze({
  key: 'urutan',
  label: 'Urutan (opsional)',
  figure: true,
  rules: [urutanRule],
  hint: 'Kosongkan agar ditaruh di akhir',
})

export const KATEGORI = Object.freeze({
  heading: 'Kategori',
  noun: 'kategori',
  icon: 'tabler-category',
  color: 'info',
  emptyIcon: 'tabler-category-minus',
  emptyText: 'Belum ada kategori',
  idKey: 'id_kategori',
  nameKey: 'nama_kategori',
  logLabel: 'loadKategori',
  addTitle: 'Tambah Kategori',
  editTitle: 'Edit Kategori',
  detailTitle: 'Detail Kategori',
  created: 'Kategori ditambahkan',
  updated: 'Kategori diperbarui',
  deleteTitle: 'Hapus kategori?',
  deleteText: name => `Kategori "${name}" akan dihapus permanen.`,
  deleted: 'Kategori dihapus',
  hasSlug: true,
  fields: [{ key: 'nama_kategori', label: 'Nama kategori', rules: [required] }, URUTAN_FIELD],
  // The line under the name: the slug when there is one.
  secondLine: row => row.slug || '',
  canDelete: () => true,
  list: getKategoriAll,
  create: createKategori,
  update: updateKategori,
  remove: deleteKategori,
})

export const SATUAN = Object.freeze({
  heading: 'Satuan',
  noun: 'satuan',
  icon: 'tabler-ruler-measure',
  color: 'warning',
  emptyIcon: 'tabler-ruler-off',
  emptyText: 'Belum ada satuan',
  idKey: 'id_satuan',
  nameKey: 'nama_satuan',
  logLabel: 'loadSatuan',
  addTitle: 'Tambah Satuan',
  editTitle: 'Edit Satuan',
  detailTitle: 'Detail Satuan',
  created: 'Satuan ditambahkan',
  updated: 'Satuan diperbarui',
  deleteTitle: 'Hapus satuan?',
  deleteText: name => `Satuan "${name}" akan dihapus permanen.`,
  deleted: 'Satuan dihapus',
  hasSlug: false,
  fields: [{ key: 'nama_satuan', label: 'Nama satuan', rules: [required], placeholder: 'mis. BOX, LUSIN, KG' }, URUTAN_FIELD],
  // The line under the name: the creation date, shown faint.
  secondLine: row => formatTanggal(row.created_at),
  canDelete: row => row.id_satuan !== BUILT_IN_SATUAN,
  list: getSatuanAll,
  create: createSatuan,
  update: updateSatuan,
  remove: deleteSatuan,
})

// The form's starting values: empty for a new entry, the row's name and
// position (as text) for an edit.
export function formInitial(entity, row) {
  if (!row) return { [entity.nameKey]: '', urutan: '' }
  return { [entity.nameKey]: row[entity.nameKey] ?? '', urutan: urutanText(row.urutan) }
}

// The record the create and update commands take: the name as typed (the
// program normalises it) and the position, null when left empty.
export function formData(entity, values) {
  return { [entity.nameKey]: values[entity.nameKey], urutan: urutanValue(values.urutan) }
}
