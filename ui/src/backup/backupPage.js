// The backup page's state and actions: the overview it loads, the backups it
// makes, the restore with its password prompt, the security settings, the
// data folders and the factory reset. The components only show this state.
import { computed, reactive, ref } from 'vue'
import { open as openDialog } from '@/shell/bridge'
import { focusedControl, giveFocusBack } from '@/shell/focus'
import { messageText, useToast } from '@/shell/notifications'
import { actorId, useAuth } from '@/shell/session'
import { createLoadQueue } from '@/master/loadQueue'
import { formatAngka } from '@/utils/format'
import * as Backup from './backupService'
import { useDataImport } from './dataImport'

export const RESTART_DELAY_MS = 900
export const RELOAD_DELAY_MS = 1500
export const BACKUP_TOAST_MS = 7000
export const RESET_TOAST_MS = 8000
export const ONE_OFF_PASSWORD_MIN = 8
export const INTEGRITY_LINES_SHOWN = 20

export const DATA_FOLDERS = Object.freeze([
  { which: 'data', label: 'Database', key: 'db_path' },
  { which: 'backup', label: 'Folder backup', key: 'backup_dir' },
  { which: 'media', label: 'Foto produk (media)', key: 'media_dir' },
  { which: 'logs', label: 'Log', key: 'logs_dir' },
])

// What the page cannot do by itself in a test document: reload.
export const pageControl = { reload: () => window.location.reload() }

// A file size as megabytes with one decimal, whole kilobytes or bytes.
export function formatUkuran(bytes) {
  const n = Math.max(0, Number(bytes) || 0)
  if (n >= 1048576) return `${(n / 1048576).toFixed(1)} MB`
  if (n >= 1024) return `${Math.floor(n / 1024)} KB`
  return `${n} B`
}

// The stale line of the page header; empty while the last backup is recent.
export function staleBannerText(status) {
  if (!status?.stale) return ''
  if (status.last_backup_at) {
    return `Backup terakhir ${daysText(status.days_since)} hari lalu (${status.last_backup_at}). Buat backup baru.`
  }
  return 'Belum pernah ada backup. Segera buat backup — tanpa server, data hanya ada di PC ini.'
}

// The dashboard card's variant of the same line.
export function reminderText(status) {
  if (status.last_backup_at) {
    return `Backup terakhir ${daysText(status.days_since)} hari lalu (${status.last_backup_at}). Sebaiknya buat backup baru.`
  }
  return 'Belum pernah ada backup. Tanpa server, data toko hanya ada di PC ini — buat backup sekarang.'
}

// A stored time the program could not read has no day count: "?" stands in.
const daysText = days => (days === null || days === undefined ? '?' : formatAngka(days))

// Which command a backup takes and with what, or the refusal of the typed
// one-off password (checked before anything is called).
export function backupPlan({ protect, passwordSet, withMedia, password, repeat }) {
  if (protect && !passwordSet) {
    if ([...String(password ?? '')].length < ONE_OFF_PASSWORD_MIN) return { error: 'Kata sandi backup minimal 8 karakter' }
    if (password !== repeat) return { error: 'Konfirmasi kata sandi tidak sama' }
    return { command: 'pack', options: { withMedia, password, useSavedPassword: false } }
  }
  if (protect) return { command: 'pack', options: { withMedia, password: null, useSavedPassword: true } }
  if (withMedia) return { command: 'pack', options: { withMedia: true, password: null, useSavedPassword: false } }
  return { command: 'now' }
}

const lock = info => (info.encrypted ? ' 🔒' : '')

// The note of a backup made into the backup folder.
export function backupMadeText(info, size = formatUkuran(info.size_bytes)) {
  const second = info.salinan_kedua ?? ''
  let note = ''
  if (second.startsWith('GAGAL')) note = ` — Salinan kedua ${second}`
  else if (second !== '') note = ' — salinan kedua tersimpan'
  return `Backup dibuat: ${info.name} (${size})${lock(info)}${note}`
}

export const backupSavedText = info => `Backup disimpan di ${info.path}${lock(info)}`

// What the owner calls each count of an inspection: the screens' own names
// for the tables (and for the photos the package names).
const COUNT_NAMES = Object.freeze({
  users: 'Pengguna',
  data_produk: 'Produk',
  member: 'Member',
  supplier: 'Supplier',
  penjualan: 'Penjualan',
  pembelian: 'Pembelian',
  foto_produk: 'Foto produk',
})

// The inspection's counts as "Pengguna: 2 · Produk: 1.250"; a count this
// page has no name for keeps its table's.
export const countsText = counts =>
  (counts ?? []).map(([table, count]) => `${Object.hasOwn(COUNT_NAMES, table) ? COUNT_NAMES[table] : table}: ${formatAngka(count)}`).join(' · ')

export const integrityHealthy = reply => Array.isArray(reply) && reply.length === 1 && reply[0] === 'ok'

const KIND_COLORS = {
  manual: 'success',
  otomatis: 'primary',
  'pre-migrate': 'info',
  'pre-restore': 'warning',
  'pre-reset': 'error',
  'pre-import': 'warning',
}
export const kindColor = kind => KIND_COLORS[kind]

export const isPackageName = name => String(name ?? '').toLowerCase().endsWith('.orvenbak')

// The last second copy as the security card tells it.
export function secondaryOutcome(security) {
  if (security.secondary_last_ok === false) {
    return {
      failed: true,
      text: `Salinan kedua terakhir GAGAL (${security.secondary_last_at ?? ''}): ${security.secondary_last_info ?? ''}. Periksa apakah flashdisk/folder tersambung dan masih punya ruang.`,
    }
  }
  if (security.secondary_last_ok === true) {
    return { failed: false, text: `Salinan kedua terakhir berhasil: ${security.secondary_last_at ?? ''} (${security.secondary_last_info ?? ''})` }
  }
  return { failed: false, text: 'Belum ada backup yang disalin; akan terjadi pada backup berikutnya.' }
}

// The page's one confirmation dialog: `ask` answers true or false.
export function createConfirm() {
  const state = reactive({ open: false, title: '', message: '', color: 'warning', confirmLabel: 'Lanjutkan', requireText: '', typed: '' })
  let pending = null
  const ready = computed(() => state.requireText === '' || state.typed.trim() === state.requireText)

  function ask({ title, message, color = 'warning', confirmLabel = 'Lanjutkan', requireText = '' }) {
    pending?.(false)
    Object.assign(state, { open: true, title, message, color, confirmLabel, requireText, typed: '' })
    return new Promise(resolve => {
      pending = resolve
    })
  }

  function answer(yes) {
    if (yes && !ready.value) return
    const resolve = pending
    pending = null
    state.open = false
    resolve?.(Boolean(yes))
  }

  return { state, ready, ask, answer }
}

// The restore's password prompt: `ask` answers the typed text, or null.
export function createPasswordPrompt() {
  const state = reactive({ open: false, message: '', value: '' })
  let pending = null

  function ask(message) {
    pending?.(null)
    Object.assign(state, { open: true, message, value: '' })
    return new Promise(resolve => {
      pending = resolve
    })
  }

  function answer(value) {
    if (value !== null && value === '') return
    const resolve = pending
    pending = null
    state.open = false
    state.value = ''
    resolve?.(value)
  }

  return { state, ask, answer }
}

// Runs one action under its busy flag (a second press meanwhile is ignored);
// its failure becomes the error notification. The control that started it
// has the focus again at its end, whatever dialogs it asked through.
export function createRunner(toast) {
  return async function run(holder, key, action) {
    if (holder[key]) return
    holder[key] = true
    const control = focusedControl()
    try {
      await action()
    } catch (e) {
      toast.error(messageText(e))
    } finally {
      holder[key] = false
      await giveFocusBack(control)
    }
  }
}

export function useBackupPage() {
  const toast = useToast()
  const auth = useAuth()
  const confirm = createConfirm()
  const prompt = createPasswordPrompt()

  const tab = ref('backup')
  const status = ref(null)
  const backups = ref([])
  const security = ref(null)
  const integrity = ref(null)
  const paths = ref(null)
  // The restore running: the file it reads and whether it was picked in the
  // file dialog (else it is a row of the backup list), so that the busy
  // action's own button shows the spinner.
  const restoring = ref(null)
  const loadingOverview = ref(false)
  const form = reactive({ withMedia: true, protect: true, password: '', repeat: '', newPassword: '', newRepeat: '' })
  const busy = reactive({
    backup: false,
    restore: false,
    integrity: false,
    secPw: false,
    secDir: false,
    reset: false,
    delete: false,
    folder: { data: false, backup: false, media: false, logs: false },
  })

  const passwordSet = computed(() => security.value?.password_set === true)

  const overview = createLoadQueue({
    busy: loadingOverview,
    perform: () => Promise.all([Backup.getBackupStatus(), Backup.listBackups(), Backup.getBackupSecurity()]),
    apply([s, list, sec]) {
      status.value = s
      backups.value = Array.isArray(list) ? list : []
      security.value = sec
    },
    fail(e) {
      toast.error(messageText(e))
    },
  })
  const loadOverview = () => overview.ask()

  function loadPaths() {
    return Backup.getDataPaths()
      .then(p => {
        paths.value = p
      })
      .catch(() => {})
  }

  function load() {
    return Promise.all([loadOverview(), loadPaths()])
  }

  const run = createRunner(toast)
  const imports = useDataImport({ toast, auth, confirm, run })

  function makeBackup(destDir) {
    return run(busy, 'backup', async () => {
      const plan = backupPlan({ ...form, passwordSet: passwordSet.value })
      if (plan.error) {
        toast.error(plan.error)
        return
      }
      const info =
        plan.command === 'now' ? await Backup.backupNow(actorId(), destDir) : await Backup.backupPack(actorId(), { destDir, ...plan.options })
      if (destDir === null) toast.success(backupMadeText(info), BACKUP_TOAST_MS)
      else toast.success(backupSavedText(info))
      form.password = ''
      form.repeat = ''
      loadOverview()
    })
  }

  const backupHere = () => makeBackup(null)

  // The path the user picks; null when the dialog was cancelled or failed.
  async function pickPath(options) {
    try {
      return (await openDialog(options)) || null
    } catch (e) {
      toast.error(messageText(e))
      return null
    }
  }

  async function backupElsewhere() {
    if (busy.backup) return
    const dir = await pickPath({ directory: true, multiple: false, title: 'Pilih folder tujuan backup (mis. flashdisk)' })
    if (dir) await makeBackup(dir)
  }

  function checkIntegrity() {
    return run(busy, 'integrity', async () => {
      const reply = await Backup.integrityCheck()
      integrity.value = Array.isArray(reply) ? reply : [String(reply)]
      if (integrityHealthy(integrity.value)) toast.success('Database sehat (integrity_check: ok)')
      else toast.error('Ditemukan masalah pada database — lihat detail di bawah')
    })
  }

  // Inspects the file, asking for the password as long as the package wants
  // one; answers the inspection and the password that opened it, or null
  // when the user gave up.
  async function inspectWithPassword(path) {
    let password = null
    for (;;) {
      try {
        return { inspection: await Backup.inspectBackup(path, password), password }
      } catch (e) {
        const wrong = Backup.isWrongBackupPassword(e)
        if (!wrong && !Backup.needsBackupPassword(e)) throw e
        const typed = await prompt.ask(wrong ? 'Kata sandi salah. Coba lagi.' : 'Backup ini dienkripsi. Masukkan kata sandi backup.')
        if (typed === null) return null
        password = typed
      }
    }
  }

  function restoreFrom(path, { fromFile = false } = {}) {
    return run(busy, 'restore', async () => {
      restoring.value = { path, fromFile }
      try {
        await restoreAfterAsking(path)
      } finally {
        restoring.value = null
      }
    })
  }

  // Inspects the file (asking for its password), asks before replacing the
  // data, restores and restarts.
  async function restoreAfterAsking(path) {
    const opened = await inspectWithPassword(path)
    if (!opened) return
    const yes = await confirm.ask({
      title: 'Pulihkan dari backup ini?',
      message: `Data saat ini akan DIGANTI dengan isi backup (${countsText(opened.inspection.counts)}). Salinan data sekarang dibuat otomatis (pre-restore). Aplikasi akan dimulai ulang dan Anda perlu login lagi.`,
      color: 'error',
      confirmLabel: 'Ya, pulihkan',
    })
    if (!yes) return
    await Backup.restoreBackup(actorId(), path, opened.password)
    auth.logout()
    toast.success('Restore selesai — memulai ulang aplikasi...')
    setTimeout(() => {
      Backup.appRestart().catch(e => toast.error(messageText(e)))
    }, RESTART_DELAY_MS)
  }

  async function restoreFromFile() {
    if (busy.restore) return
    const path = await pickPath({
      multiple: false,
      directory: false,
      title: 'Pilih file backup',
      filters: [{ name: 'Backup ORVEN POS (.orvenbak / .db)', extensions: ['orvenbak', 'db'] }],
    })
    if (path) await restoreFrom(path, { fromFile: true })
  }

  function saveSecurityPassword() {
    return run(busy, 'secPw', async () => {
      await Backup.setBackupPassword(actorId(), form.newPassword, form.newRepeat)
      form.newPassword = ''
      form.newRepeat = ''
      toast.success('Kata sandi backup disimpan. Backup otomatis berikutnya akan dienkripsi.')
      loadOverview()
    })
  }

  function clearSecurityPassword() {
    return run(busy, 'secPw', async () => {
      const yes = await confirm.ask({
        title: 'Hapus kata sandi backup?',
        message:
          'Backup otomatis berikutnya TIDAK lagi dienkripsi. Backup lama yang sudah terenkripsi tetap membutuhkan kata sandi lamanya untuk dibuka.',
        color: 'warning',
        confirmLabel: 'Hapus kata sandi',
      })
      if (!yes) return
      await Backup.clearBackupPassword(actorId())
      toast.success('Kata sandi backup dihapus')
      loadOverview()
    })
  }

  function pickSecondary() {
    return run(busy, 'secDir', async () => {
      const dir = await openDialog({
        directory: true,
        multiple: false,
        title: 'Pilih folder salinan kedua (mis. flashdisk atau folder OneDrive/Google Drive)',
      })
      if (!dir) return
      await Backup.setSecondaryDir(actorId(), dir)
      toast.success('Folder salinan kedua diatur')
      loadOverview()
    })
  }

  function disableSecondary() {
    return run(busy, 'secDir', async () => {
      await Backup.setSecondaryDir(actorId(), null)
      toast.success('Salinan kedua dimatikan')
      loadOverview()
    })
  }

  function deleteFile(info) {
    return run(busy, 'delete', async () => {
      const yes = await confirm.ask({
        title: 'Hapus file backup?',
        message: `${info.name} akan dihapus permanen.`,
        color: 'error',
        confirmLabel: 'Hapus',
      })
      if (!yes) return
      await Backup.deleteBackup(actorId(), info.name)
      toast.success('Backup dihapus')
      loadOverview()
    })
  }

  const openFolder = which => run(busy.folder, which, () => Backup.openDataFolder(which))

  function resetAll() {
    return run(busy, 'reset', async () => {
      const yes = await confirm.ask({
        title: 'Reset semua data?',
        message:
          'SELURUH produk, transaksi, member, promo, dan user akan DIHAPUS dan aplikasi kembali ke setup awal. Backup otomatis (pre-reset) dibuat lebih dulu. Ketik RESET untuk melanjutkan.',
        color: 'error',
        confirmLabel: 'Reset sekarang',
        requireText: 'RESET',
      })
      if (!yes) return
      const path = await Backup.factoryReset(actorId(), 'RESET')
      auth.logout()
      toast.success(`Data dikosongkan. Salinan sebelum reset: ${path}`, RESET_TOAST_MS)
      setTimeout(() => pageControl.reload(), RELOAD_DELAY_MS)
    })
  }

  return {
    tab,
    status,
    backups,
    security,
    integrity,
    paths,
    restoring,
    form,
    busy,
    passwordSet,
    confirm,
    prompt,
    imports,
    load,
    loadOverview,
    backupHere,
    backupElsewhere,
    checkIntegrity,
    restoreFrom,
    restoreFromFile,
    saveSecurityPassword,
    clearSecurityPassword,
    pickSecondary,
    disableSecondary,
    deleteFile,
    openFolder,
    resetAll,
  }
}
