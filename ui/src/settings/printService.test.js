import { beforeEach, describe, expect, it, vi } from 'vitest'
import { invoke } from '@/shell/bridge'
import { btPairAndAddPrinter, printBluetooth, printRawBytes, printStruk } from './printService'

vi.mock('@/shell/bridge', () => ({ invoke: vi.fn(async () => 'ok') }))

describe('the print commands', () => {
  beforeEach(() => invoke.mockClear())

  it('names the arguments as the commands read them', async () => {
    await printStruk('Kasir', 'TOTAL : 5', '58mm')
    await printStruk('Kasir', 'TOTAL : 5')
    await printBluetooth('/dev/rfcomm0', 'ABC')
    await btPairAndAddPrinter('Printer-58', '001122AABBCC')
    expect(invoke.mock.calls).toEqual([
      ['print_struk', { printerName: 'Kasir', strukText: 'TOTAL : 5', lebarKertas: '58mm' }],
      ['print_struk', { printerName: 'Kasir', strukText: 'TOTAL : 5' }],
      ['print_bluetooth', { printerName: '/dev/rfcomm0', content: 'ABC' }],
      ['bt_pair_and_add_printer', { deviceName: 'Printer-58', mac: '001122AABBCC' }],
    ])
  })

  it('sends a byte buffer as a plain list of numbers', async () => {
    await printRawBytes('Label', new Uint8Array([0x1b, 0x40, 255]))
    expect(invoke).toHaveBeenCalledWith('print_raw_bytes', { printerName: 'Label', data: [27, 64, 255] })
  })
})
