// The backup page's import tabs: the online edition's database and its
// product photos, and the CSV template, preview, import and export. The
// components only show this state.
import { computed, reactive } from 'vue'
import { open as openDialog, save as saveDialog } from '@/shell/bridge'
import { messageText } from '@/shell/notifications'
import { actorId } from '@/shell/session'
import { tanggalIso } from '@/reports/useLaporanFilter'
import { formatAngka } from '@/utils/format'
import * as Backup from './backupService'

const CSV_FILTER = Object.freeze({ name: 'CSV', extensions: ['csv'] })

export const LEGACY_DIALOG = Object.freeze({
  multiple: false,
  directory: false,
  title: 'Pilih pos.db dari edisi online',
  filters: [{ name: 'Database SQLite', extensions: ['db', 'sqlite', 'sqlite3'] }],
})
export const FOTO_DIALOG = Object.freeze({
  multiple: false,
  directory: true,
  title: 'Pilih folder gambar produk (hasil unduhan storage/produk)',
})
export const CSV_OPEN_DIALOG = Object.freeze({
  multiple: false,
  directory: false,
  title: 'Pilih file CSV',
  filters: [{ name: 'CSV', extensions: ['csv', 'txt'] }],
})

export const templateDialog = entity => ({ defaultPath: `template-${entity}.csv`, title: 'Simpan template CSV', filters: [CSV_FILTER] })

// The export's proposed file name: the kind and the local date of `today`.
export function exportFileName(entity, today = new Date()) {
  const name = entity === 'produk_web' ? 'produk-untuk-web' : entity
  return `${name}-${tanggalIso(today)}.csv`
}

export const exportDialog = (entity, today) => ({ defaultPath: exportFileName(entity, today), title: 'Simpan ekspor CSV', filters: [CSV_FILTER] })

const CSV_EXPORT_DATED = new Set(Backup.CSV_EXPORT_ENTITIES.filter(e => e.dated).map(e => e.value))
export const isDatedExport = entity => CSV_EXPORT_DATED.has(entity)

// The two dates an export sends: an undated kind sends none, an empty field null.
export function exportDates(entity, dateStart, dateEnd) {
  if (!isDatedExport(entity)) return [null, null]
  return [dateStart || null, dateEnd || null]
}

export const LEGACY_CONFIRM_WITH_DATA =
  'Aplikasi ini SUDAH berisi data. Semua data bisnis & user saat ini akan DITIMPA oleh isi file yang dipilih (backup pre-import dibuat otomatis). Ketik IMPOR untuk melanjutkan.'
export const LEGACY_CONFIRM_EMPTY = 'Data dari file yang dipilih akan dimasukkan ke aplikasi ini.'

// The confirmation of the old-data import; an app that holds data wants "IMPOR" typed.
export function legacyConfirm(preview) {
  const hasData = preview?.target_has_data === true
  return {
    title: 'Impor data lama?',
    message: hasData ? LEGACY_CONFIRM_WITH_DATA : LEGACY_CONFIRM_EMPTY,
    color: 'error',
    confirmLabel: 'Impor',
    requireText: hasData ? 'IMPOR' : '',
  }
}

export const legacySummaryText = (path, preview) =>
  `${path} · skema v${preview.schema_version} · ${formatAngka(preview.total_rows)} baris`

export const csvPreviewLine = (path, preview) =>
  `${path} · pemisah “${preview.delimiter}” · ${formatAngka(preview.total_rows)} baris data`

export const csvImportDoneText = r => `${r.created} baru, ${r.updated} diperbarui, ${r.skipped} dilewati`

// The line under a report's error table when only part of the errors came back.
export function errorsShownText(report) {
  const listed = report?.errors?.length ?? 0
  if (!report || report.error_count <= listed) return ''
  return `Menampilkan ${listed} dari ${formatAngka(report.error_count)} error.`
}

// The state and actions of both tabs; `run` is the page's busy-flag runner
// and `confirm` its confirmation dialog.
export function useDataImport({ toast, auth, confirm, run }) {
  const busy = reactive({ legacyPick: false, legacyRun: false, foto: false, tpl: false, csvPick: false, csvRun: false, export: false })
  const legacy = reactive({ path: '', preview: null, report: null, foto: null })
  const csv = reactive({ entity: 'produk', path: '', preview: null, mode: 'skip', report: null })
  const exp = reactive({ entity: 'produk', dateStart: '', dateEnd: '' })

  const canImportLegacy = computed(() => legacy.preview !== null && legacy.report === null)
  const canImportCsv = computed(() => csv.path !== '' && csv.preview !== null && (csv.preview.missing_columns ?? []).length === 0)
  const exportDated = computed(() => isDatedExport(exp.entity))

  function pickLegacy() {
    return run(busy, 'legacyPick', async () => {
      const path = await openDialog(LEGACY_DIALOG)
      if (!path) return
      const preview = await Backup.importLegacyPreview(path)
      Object.assign(legacy, { preview, path, report: null })
    })
  }

  function importLegacy() {
    return run(busy, 'legacyRun', async () => {
      if (!canImportLegacy.value) return
      const path = legacy.path
      if (!(await confirm.ask(legacyConfirm(legacy.preview)))) return
      legacy.report = await Backup.importLegacyDb(actorId(), path)
      toast.success('Impor selesai — mulai ulang aplikasi untuk memuat data baru')
    })
  }

  // The imported users replace the session's, so the restart begins signed out.
  function restartAfterImport() {
    auth.logout()
    return Backup.appRestart().catch(e => toast.error(messageText(e)))
  }

  function pickFotoFolder() {
    return run(busy, 'foto', async () => {
      const folder = await openDialog(FOTO_DIALOG)
      if (!folder) return
      legacy.foto = await Backup.importFotoProduk(actorId(), folder)
      toast.success(`${legacy.foto.matched} foto disalin`)
    })
  }

  function chooseCsvEntity(entity) {
    Object.assign(csv, { entity, path: '', preview: null, report: null })
  }

  function downloadTemplate() {
    return run(busy, 'tpl', async () => {
      const path = await saveDialog(templateDialog(csv.entity))
      if (!path) return
      await Backup.csvTemplate(csv.entity, path)
      toast.success(`Template disimpan: ${path}`)
    })
  }

  function pickCsv() {
    return run(busy, 'csvPick', async () => {
      const entity = csv.entity
      const path = await openDialog(CSV_OPEN_DIALOG)
      if (!path) return
      const preview = await Backup.csvPreview(entity, path)
      // A preview checked against the kind that was left meanwhile is no longer the file's.
      if (csv.entity !== entity) return
      Object.assign(csv, { preview, path, report: null })
    })
  }

  function importCsv() {
    return run(busy, 'csvRun', async () => {
      if (!canImportCsv.value) return
      const { entity, path, mode } = csv
      const report = await Backup.csvImport(actorId(), entity, path, mode)
      if (csv.entity === entity && csv.path === path) csv.report = report
      if (report.applied) toast.success(`Impor selesai: ${csvImportDoneText(report)}`)
      else toast.error(`${report.error_count} baris bermasalah — tidak ada data yang diubah`)
    })
  }

  function exportCsv() {
    return run(busy, 'export', async () => {
      const entity = exp.entity
      const path = await saveDialog(exportDialog(entity))
      if (!path) return
      const [dateStart, dateEnd] = exportDates(entity, exp.dateStart, exp.dateEnd)
      const reply = await Backup.csvExport(actorId(), entity, path, dateStart, dateEnd)
      toast.success(`${formatAngka(reply.rows)} baris diekspor ke ${reply.path}`)
    })
  }

  return {
    busy,
    legacy,
    csv,
    exp,
    canImportLegacy,
    canImportCsv,
    exportDated,
    pickLegacy,
    importLegacy,
    restartAfterImport,
    pickFotoFolder,
    chooseCsvEntity,
    downloadTemplate,
    pickCsv,
    importCsv,
    exportCsv,
  }
}
