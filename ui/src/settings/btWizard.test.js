import { describe, expect, it, vi } from 'vitest'
import { createBtWizard } from './btWizard'

const ready = { name: 'Printer-58', mac: '001122AABBCC', comPort: '/dev/rfcomm1', ready: true }
const fresh = { name: 'Printer Baru', mac: '998877665544', comPort: null, ready: false }

function wizard({ devices = [ready, fresh], pairReply = '/dev/rfcomm2', scanError, pairError } = {}) {
  const calls = { scan: 0, pair: [], port: [], notes: [] }
  const w = createBtWizard({
    scan: vi.fn(async () => {
      calls.scan++
      if (scanError) throw scanError
      return devices
    }),
    pair: vi.fn(async (name, mac) => {
      calls.pair.push([name, mac])
      if (pairError) throw pairError
      return pairReply
    }),
    setPort: port => calls.port.push(port),
    notify: (kind, text) => calls.notes.push([kind, text]),
  })
  return { w, calls }
}

describe('the Bluetooth wizard', () => {
  it('opens with a clean state and scans', async () => {
    const { w, calls } = wizard()
    w.state.selected = fresh
    w.state.connected = true
    await w.openWizard()
    expect(calls.scan).toBe(1)
    expect(w.state).toMatchObject({ open: true, scanning: false, connected: false, selected: null })
    expect(w.state.devices).toEqual([ready, fresh])
  })

  it('takes a ready device’s port without asking for a pairing', async () => {
    const { w, calls } = wizard()
    await w.openWizard()
    w.select(ready)
    await w.connect()
    expect(calls.pair).toEqual([])
    expect(calls.port).toEqual(['/dev/rfcomm1'])
    expect(w.state.connected).toBe(true)
    expect(calls.notes).toEqual([['success', 'Printer Printer-58 terhubung via /dev/rfcomm1']])
  })

  it('asks for the port of a device without one, an absent MAC sent empty', async () => {
    const { w, calls } = wizard()
    await w.openWizard()
    w.select(fresh)
    await w.connect()
    w.select({ name: 'Tanpa MAC', mac: null, comPort: null, ready: false })
    w.state.connected = false
    await w.connect()
    expect(calls.pair).toEqual([
      ['Printer Baru', '998877665544'],
      ['Tanpa MAC', ''],
    ])
    expect(calls.port).toEqual(['/dev/rfcomm2', '/dev/rfcomm2'])
  })

  it('stays on the list after a failed connection and reports a failed scan', async () => {
    const { w, calls } = wizard({ pairError: 'COM port tidak ditemukan untuk device ini.' })
    await w.openWizard()
    w.select(fresh)
    await w.connect()
    expect(w.state).toMatchObject({ connecting: false, connected: false })
    expect(calls.port).toEqual([])
    expect(calls.notes).toEqual([['error', 'Gagal hubungkan: COM port tidak ditemukan untuk device ini.']])

    const failing = wizard({ scanError: 'Gagal scan: D-Bus' })
    await failing.w.openWizard()
    expect(failing.calls.notes).toEqual([['error', 'Gagal scan: Gagal scan: D-Bus']])
    expect(failing.w.state.scanning).toBe(false)
    expect(failing.w.state.devices).toEqual([])
  })
})
