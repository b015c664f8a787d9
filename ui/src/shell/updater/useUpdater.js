// The update state of this window and its three operations: read the
// installed version, look for a newer release, download and install it.
import { computed, reactive } from 'vue'
import * as bridge from '@/shell/bridge'

export const CHECK_TIMEOUT_MS = 8000
export const AUTO_CHECK_DELAY_MS = 3000

export function createUpdater({ getVersion, check, relaunch, isDesktopShell, now = () => new Date(), log = console }) {
  const state = reactive({
    status: 'idle',
    dialog: false,
    update: null,
    currentVersion: '',
    lastChecked: null,
    progress: 0,
    errorMsg: '',
  })
  const isBusy = computed(() => state.status === 'downloading' || state.status === 'installing')

  async function loadVersion() {
    if (!isDesktopShell() || state.currentVersion) return
    try {
      state.currentVersion = (await getVersion()) || ''
    } catch (e) {
      log.warn('Gagal membaca versi aplikasi:', e)
    }
  }

  async function checkForUpdate({ manual = false } = {}) {
    if (!isDesktopShell()) return
    if (['checking', 'downloading', 'installing'].includes(state.status)) {
      if (manual) state.dialog = true
      return
    }
    // A check asked for by hand shows its dialog at once, the version read
    // into it; the status is set first, so no second check starts meanwhile.
    state.errorMsg = ''
    state.status = 'checking'
    if (manual) state.dialog = true
    await loadVersion()
    try {
      const found = await check({ timeout: CHECK_TIMEOUT_MS })
      state.lastChecked = now()
      if (found) {
        state.update = found
        state.status = 'available'
        state.dialog = true
      } else {
        state.update = null
        state.status = 'latest'
      }
    } catch (e) {
      log.warn('Cek update gagal:', e)
      state.errorMsg = String(e)
      state.status = 'error'
      if (!manual) state.dialog = false
    }
  }

  async function installUpdate() {
    if (!state.update) return
    state.errorMsg = ''
    state.progress = 0
    state.status = 'downloading'
    let total = 0
    let received = 0
    const onEvent = ev => {
      if (ev?.event === 'Started') {
        total = Number(ev.data?.contentLength) || 0
      } else if (ev?.event === 'Progress') {
        received += Number(ev.data?.chunkLength) || 0
        if (total !== 0) state.progress = Math.round((received / total) * 100)
      } else if (ev?.event === 'Finished') {
        state.status = 'installing'
      }
    }
    try {
      await state.update.downloadAndInstall(onEvent)
      await relaunch()
    } catch (e) {
      state.errorMsg = String(e)
      state.status = 'error'
    }
  }

  return { state, isBusy, isDesktopShell, loadVersion, checkForUpdate, installUpdate }
}

let updater = null

export function useUpdater() {
  if (!updater) {
    updater = createUpdater({
      getVersion: bridge.getVersion,
      check: bridge.check,
      relaunch: bridge.relaunch,
      isDesktopShell: bridge.isDesktopShell,
    })
  }
  return updater
}
