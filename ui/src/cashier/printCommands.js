// The receipt printers' commands as the counter calls them, one function each.
import { invoke } from '@/shell/bridge'

export const printStrukCommand = (printerName, strukText, lebarKertas) =>
  invoke('print_struk', { printerName, strukText, lebarKertas })

export const printBluetooth = (printerName, content) => invoke('print_bluetooth', { printerName, content })
