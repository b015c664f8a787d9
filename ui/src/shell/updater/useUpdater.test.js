import { describe, expect, it, vi } from 'vitest'
import { createUpdater } from './useUpdater'

const quiet = { warn: () => {} }

function make({ found = null, checkFails = null, desktop = true, events = [], installFails = null } = {}) {
  const relaunch = vi.fn(async () => {})
  const seen = []
  const release = found && {
    ...found,
    downloadAndInstall: async onEvent => {
      for (const ev of events) {
        onEvent(ev)
        seen.push(u.state.progress)
      }
      if (installFails) throw installFails
    },
  }
  const check = vi.fn(async () => {
    if (checkFails) throw checkFails
    return release
  })
  const u = createUpdater({
    getVersion: async () => '0.10.5',
    check,
    relaunch,
    isDesktopShell: () => desktop,
    now: () => new Date('2026-01-02T03:04:05Z'),
    log: quiet,
  })
  return { u, check, relaunch, seen }
}

describe('update checker', () => {
  it('finds nothing quietly on an automatic check', async () => {
    const { u, check } = make()
    await u.checkForUpdate()
    expect(check).toHaveBeenCalledWith({ timeout: 8000 })
    expect(u.state).toMatchObject({ status: 'latest', dialog: false, currentVersion: '0.10.5', update: null })
    expect(u.state.lastChecked).not.toBeNull()
  })

  it('opens the dialog by itself when a release is found', async () => {
    const { u } = make({ found: { version: '0.11.0', body: 'Baru' } })
    await u.checkForUpdate()
    expect(u.state).toMatchObject({ status: 'available', dialog: true })
  })

  it('opens the dialog of a check asked for by hand at once, the version read into it', async () => {
    const { u, check } = make()
    const checking = u.checkForUpdate({ manual: true })
    expect(u.state).toMatchObject({ status: 'checking', dialog: true, currentVersion: '' })
    // A second request meanwhile starts no second check.
    await u.checkForUpdate({ manual: true })
    await checking
    expect(check).toHaveBeenCalledOnce()
    expect(u.state).toMatchObject({ status: 'latest', dialog: true, currentVersion: '0.10.5' })
  })

  it.each([
    [false, false],
    [true, true],
  ])('a failed check (manual %s) leaves the dialog open %s and keeps the last check time', async (manual, open) => {
    const { u } = make({ checkFails: 'koneksi ditolak' })
    await u.checkForUpdate({ manual })
    expect(u.state).toMatchObject({ status: 'error', dialog: open, errorMsg: 'koneksi ditolak', lastChecked: null })
  })

  it('does nothing outside the desktop shell', async () => {
    const { u, check } = make({ desktop: false })
    await u.checkForUpdate({ manual: true })
    expect(check).not.toHaveBeenCalled()
    expect(u.state).toMatchObject({ status: 'idle', dialog: false, currentVersion: '' })
  })

  it('counts progress in whole percent, then installs and restarts', async () => {
    const events = [
      { event: 'Started', data: { contentLength: 1000 } },
      { event: 'Progress', data: { chunkLength: 333 } },
      { event: 'Progress', data: { chunkLength: 333 } },
      { event: 'Progress', data: { chunkLength: 334 } },
      { event: 'Finished' },
    ]
    const { u, relaunch, seen } = make({ found: { version: '0.11.0' }, events })
    await u.checkForUpdate()
    await u.installUpdate()
    expect(seen).toEqual([0, 33, 67, 100, 100])
    expect(u.state.status).toBe('installing')
    expect(relaunch).toHaveBeenCalledOnce()
  })

  it('keeps the bar at 0 without a size and reports a failed install in the open dialog', async () => {
    const events = [{ event: 'Started', data: {} }, { event: 'Progress', data: { chunkLength: 50 } }]
    const { u, relaunch, seen } = make({ found: { version: '0.11.0' }, events, installFails: 'tanda tangan salah' })
    await u.checkForUpdate()
    await u.installUpdate()
    expect(seen).toEqual([0, 0])
    expect(u.state).toMatchObject({ status: 'error', errorMsg: 'tanda tangan salah', dialog: true })
    expect(relaunch).not.toHaveBeenCalled()
  })

  it('starts no second check while downloading, only opens the dialog', async () => {
    const { u, check } = make({ found: { version: '0.11.0' } })
    await u.checkForUpdate()
    u.state.status = 'downloading'
    u.state.dialog = false
    await u.checkForUpdate({ manual: true })
    expect(check).toHaveBeenCalledOnce()
    expect(u.state.dialog).toBe(true)
  })
})
