// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest'
import { invokeKept, invokeKeptAhead } from '@/shell/bridge'
import { getLaporanFifo } from './laporanService'
import { HPP_FIFO_FILTER, askHppFifoAhead } from './hppFifoAhead'
import { useLaporanFilter } from './useLaporanFilter'

vi.mock('@/shell/bridge', () => ({ invoke: vi.fn(), invokeKept: vi.fn(), invokeKeptAhead: vi.fn() }))
vi.mock('@/shell/session', () => ({ actorId: () => 7 }))

afterEach(() => {
  vi.clearAllMocks()
  vi.useRealTimers()
  window.localStorage.clear()
})

describe('the FIFO report asked ahead', () => {
  it.each([
    ['the defaults', null],
    ['a saved preset', { preset: 'bulan-lalu' }],
    ['a saved custom period', { preset: 'kustom', dateStart: '2025-06-01', dateEnd: '2025-06-30' }],
  ])('asks what the screen opening with %s asks', (_, saved) => {
    vi.useFakeTimers({ toFake: ['Date'] })
    vi.setSystemTime(new Date(2025, 6, 15, 10, 0, 0))
    if (saved) window.localStorage.setItem(`laporan.${HPP_FIFO_FILTER}`, JSON.stringify(saved))
    askHppFifoAhead()
    const { f } = useLaporanFilter(HPP_FIFO_FILTER)
    getLaporanFifo(f.dateStart, f.dateEnd)
    expect(invokeKeptAhead).toHaveBeenCalledTimes(1)
    expect(invokeKeptAhead.mock.calls[0]).toEqual(invokeKept.mock.calls[0])
  })

  it('asks nothing for a saved period the screen refuses', () => {
    window.localStorage.setItem(
      `laporan.${HPP_FIFO_FILTER}`,
      JSON.stringify({ preset: 'kustom', dateStart: '2025-06-30', dateEnd: '2025-06-01' }),
    )
    askHppFifoAhead()
    expect(invokeKeptAhead).not.toHaveBeenCalled()
  })
})
