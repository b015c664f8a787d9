// The Bluetooth printer wizard: scan the paired devices, pick one, obtain its
// serial port and hand the port to the settings form. Nothing is saved here:
// the port is stored when the form is saved.
import { reactive } from 'vue'
import { messageText } from '@/shell/notifications'

// scan() and pair(deviceName, mac) are the commands; setPort(port) writes the
// form's field; notify(kind, text) shows a message.
export function createBtWizard({ scan, pair, setPort, notify }) {
  const state = reactive({
    open: false,
    scanning: false,
    connecting: false,
    connected: false,
    devices: [],
    selected: null,
    port: '',
  })

  async function startScan() {
    Object.assign(state, { scanning: true, connecting: false, connected: false, devices: [], selected: null })
    try {
      const found = await scan()
      state.devices = Array.isArray(found) ? found : []
    } catch (e) {
      notify('error', 'Gagal scan: ' + messageText(e))
    } finally {
      state.scanning = false
    }
  }

  function openWizard() {
    Object.assign(state, {
      open: true,
      scanning: false,
      connecting: false,
      connected: false,
      devices: [],
      selected: null,
      port: '',
    })
    return startScan()
  }

  function close() {
    state.open = false
  }

  function select(device) {
    state.selected = device
  }

  async function connect() {
    const device = state.selected
    if (!device || state.connecting || state.connected) return
    state.connecting = true
    try {
      const port = device.comPort ? device.comPort : await pair(device.name, device.mac ?? '')
      setPort(port)
      state.port = port
      state.connected = true
      notify('success', 'Printer ' + device.name + ' terhubung via ' + port)
    } catch (e) {
      notify('error', 'Gagal hubungkan: ' + messageText(e))
    } finally {
      state.connecting = false
    }
  }

  return { state, openWizard, startScan, close, select, connect }
}
