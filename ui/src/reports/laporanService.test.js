import { beforeEach, describe, expect, it, vi } from 'vitest'
import { invoke, invokeKept } from '@/shell/bridge'
import * as Laporan from './laporanService'

vi.mock('@/shell/bridge', () => ({ invoke: vi.fn(async () => null), invokeKept: vi.fn(async () => null) }))
vi.mock('@/shell/session', () => ({ actorId: () => 7 }))

beforeEach(() => vi.clearAllMocks())

describe('the FIFO report commands', () => {
  it('asks for the report as an answer kept in a worker', async () => {
    await Laporan.getLaporanFifo('2026-01-01', '2026-01-31')
    expect(invokeKept).toHaveBeenCalledWith('db_laporan_fifo', { actorId: 7, dateStart: '2026-01-01', dateEnd: '2026-01-31' })
    expect(invoke).not.toHaveBeenCalled()
  })

  it.each([
    [() => Laporan.getMetodeHpp(), 'db_get_metode_hpp', {}],
    [() => Laporan.setMetodeHpp('fifo'), 'db_set_metode_hpp', { actorId: 7, metode: 'fifo' }],
    [() => Laporan.periksaFifo(), 'db_fifo_periksa', { actorId: 7 }],
    [() => Laporan.selaraskanFifo(), 'db_fifo_selaraskan', { actorId: 7 }],
    [() => Laporan.bangunUlangFifo(), 'db_fifo_bangun_ulang', { actorId: 7 }],
    [() => Laporan.getFifoLayers(12), 'db_fifo_layers', { actorId: 7, idProduk: 12 }],
  ])('%#: sends %s as the signed-in user', async (call, name, args) => {
    await call()
    expect(invoke).toHaveBeenCalledWith(name, args)
  })
})
