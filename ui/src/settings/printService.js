// The printing commands of the native side, one function each: receipts and
// invoices to a named printer, raw bytes (labels), the Bluetooth serial
// printer, and the printer discovery the settings screen uses.
import { invoke } from '@/shell/bridge'

// A receipt text; "58mm" paper prints 32 columns, anything else 42.
export const printStruk = (printerName, strukText, lebarKertas) =>
  invoke('print_struk', lebarKertas == null ? { printerName, strukText } : { printerName, strukText, lebarKertas })

export const printInvoice = (printerName, invoiceText) => invoke('print_invoice', { printerName, invoiceText })

// data: an array (or typed array) of byte values.
export const printRawBytes = (printerName, data) => invoke('print_raw_bytes', { printerName, data: Array.from(data) })

// The receipt text as laid out, written to the Bluetooth printer's port.
export const printBluetooth = (printerName, content) => invoke('print_bluetooth', { printerName, content })

export const getSystemPrinters = () => invoke('get_system_printers')
export const btScanDevices = () => invoke('bt_scan_devices')
export const btPairAndAddPrinter = (deviceName, mac) => invoke('bt_pair_and_add_printer', { deviceName, mac })
export const openWindowsBluetooth = () => invoke('open_windows_bluetooth')
