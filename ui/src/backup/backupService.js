// Commands of backups, restore, the data folders, the old-data import and the
// CSV exchange, one function each; the backup page, its import tabs and the
// dashboard's reminder share them. Optional arguments go out as null.
import { invoke, relaunch } from '@/shell/bridge'
import { messageText } from '@/shell/notifications'

const orNull = value => (value === undefined || value === '' ? null : value)

export const getDataPaths = () => invoke('db_get_data_paths', {})
export const openDataFolder = which => invoke('open_data_folder', { which })
// Never answered when it works; a page in a browser reloads once the program is back.
export const appRestart = () => relaunch('app_restart')

export const backupNow = (actorId, destDir = null) => invoke('db_backup_now', { actorId, destDir: orNull(destDir) })
export const backupPack = (actorId, { destDir = null, withMedia = true, password = null, useSavedPassword = false } = {}) =>
  invoke('db_backup_pack', { actorId, destDir: orNull(destDir), withMedia, password: orNull(password), useSavedPassword })
export const listBackups = () => invoke('db_list_backups', {})
export const deleteBackup = (actorId, name) => invoke('db_delete_backup', { actorId, name })
export const getBackupStatus = () => invoke('db_backup_status', {})
export const integrityCheck = () => invoke('db_integrity_check', {})
export const inspectBackup = (path, password = null) => invoke('db_inspect_backup', { path, password: orNull(password) })
export const restoreBackup = (actorId, path, password = null) =>
  invoke('db_restore_backup', { actorId, path, password: orNull(password) })
export const getBackupSecurity = () => invoke('db_backup_security', {})
export const setBackupPassword = (actorId, password, confirm) => invoke('db_backup_set_password', { actorId, password, confirm })
export const clearBackupPassword = actorId => invoke('db_backup_clear_password', { actorId })
export const setSecondaryDir = (actorId, dir) => invoke('db_backup_set_secondary', { actorId, dir: orNull(dir) })
export const factoryReset = (actorId, confirmText) => invoke('db_factory_reset', { actorId, confirmText })

export const importLegacyPreview = path => invoke('db_import_legacy_preview', { path })
export const importLegacyDb = (actorId, path) => invoke('db_import_legacy_db', { actorId, path })
export const importFotoProduk = (actorId, folder) => invoke('db_import_foto_produk', { actorId, folder })
export const csvTemplate = (entity, path) => invoke('db_csv_template', { entity, path })
export const csvPreview = (entity, path) => invoke('db_csv_preview', { entity, path })
export const csvImport = (actorId, entity, path, mode = 'skip') => invoke('db_csv_import', { actorId, entity, path, mode })
export const csvExport = (actorId, entity, path, dateStart = null, dateEnd = null) =>
  invoke('db_csv_export', { actorId, entity, path, dateStart: orNull(dateStart), dateEnd: orNull(dateEnd) })

// The package reader's refusals that the page answers with a password prompt.
export const needsBackupPassword = error => messageText(error).includes('PERLU_KATA_SANDI')
export const isWrongBackupPassword = error => messageText(error).includes('Kata sandi salah')

export const CSV_IMPORT_ENTITIES = Object.freeze([
  { value: 'produk', title: 'Produk (+ satuan, barcode, stok awal)' },
  { value: 'member', title: 'Member' },
  { value: 'supplier', title: 'Supplier' },
  { value: 'kategori', title: 'Kategori' },
])

export const CSV_EXPORT_ENTITIES = Object.freeze([
  { value: 'produk', title: 'Produk (+ satuan) — untuk impor di aplikasi ini', dated: false },
  { value: 'produk_web', title: 'Produk (+ satuan) — untuk impor di versi online/web', dated: false },
  { value: 'stok', title: 'Stok saat ini', dated: false },
  { value: 'member', title: 'Member', dated: false },
  { value: 'supplier', title: 'Supplier', dated: false },
  { value: 'kategori', title: 'Kategori', dated: false },
  { value: 'penjualan', title: 'Penjualan', dated: true },
  { value: 'penjualan_detail', title: 'Penjualan (rincian item)', dated: true },
  { value: 'pembelian', title: 'Pembelian', dated: true },
])
