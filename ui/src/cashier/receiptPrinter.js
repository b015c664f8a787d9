// The receipt of the sale just posted, printed on the shop's receipt printer
// or its Bluetooth printer, each told in a notice; `state.printing` is busy
// meanwhile. The counter hands in its state (the setting and the posted
// sale's snapshot), the cashier's name, its services and its notice.
import { buildStrukText, errorText, printStruk } from './usePrint'

export function createReceiptPrinter({ state, cashierName, services, notify }) {
  function receiptText() {
    const s = state.snapshot
    return buildStrukText({
      setting: state.setting,
      cashierName: cashierName.value,
      kodeTransaksi: s.idPenjualan,
      cartSnapshot: s.cart,
      total: s.total,
      totalDiskon: s.totalDiskon,
      bayar: s.bayar,
      memberName: s.memberName,
      potonganPoint: s.potonganPoint,
      pointDipakai: s.pointDipakai,
      pointDidapat: s.pointDidapat,
      kreditSisa: s.kreditSisa,
      jatuhTempo: s.jatuhTempo,
    })
  }

  // The receipt sent through `send` to `printer`, each outcome told in a
  // notice; nothing is sent while no printer is set or no sale was posted.
  async function printOn(printer, { missing, send, done, failed }) {
    if (!printer) {
      notify('error', missing)
      return
    }
    if (!state.snapshot) return
    state.printing = true
    try {
      await send(receiptText())
      notify('success', `${done} ${printer}`)
    } catch (e) {
      notify('error', `${failed}: ${errorText(e)}`)
    } finally {
      state.printing = false
    }
  }

  const doPrint = () =>
    printOn(state.setting?.printer_struk, {
      missing: 'Printer struk belum dikonfigurasi! Buka Pengaturan → tab Printer.',
      send: text => printStruk({ setting: state.setting, struktText: text }),
      done: 'Struk berhasil dicetak ke',
      failed: 'Gagal cetak',
    })

  const doPrintBluetooth = () => {
    const printer = state.setting?.printer_bluetooth
    return printOn(printer, {
      missing: 'Printer Bluetooth belum dikonfigurasi! Buka Pengaturan → tab Printer.',
      send: text => services.printBluetooth(printer, text),
      done: 'Struk berhasil dicetak via Bluetooth ke',
      failed: 'Gagal cetak Bluetooth',
    })
  }

  return { doPrint, doPrintBluetooth }
}
