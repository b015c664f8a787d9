import { describe, expect, it, vi } from 'vitest'
import { createPoint, initials } from './usePoint'

describe('usePoint', () => {
  it('reads defaults without a summary and keeps the error text of a failed load', async () => {
    const point = createPoint({ getPointInfoMember: vi.fn().mockRejectedValue('Member tidak ditemukan') })
    expect(point.summary.saldo_point.value).toBe(0)
    expect(point.summary.bisa_redeem_diskon.value).toBe(false)
    await point.loadInfoMember(9)
    expect(point.state).toMatchObject({ info: null, error: 'Member tidak ditemukan', loadingInfo: false })
  })

  it('reloads the summary after an exchange and words a failed one', async () => {
    const getPointInfoMember = vi.fn().mockResolvedValue({ saldo_point: 70 })
    const tukarPointHadiah = vi.fn().mockResolvedValueOnce({ sukses: true, message: 'OK' }).mockRejectedValueOnce({})
    const point = createPoint({ getPointInfoMember, tukarPointHadiah })
    await expect(point.eksekusiTukarHadiah(4, 1)).resolves.toEqual({ sukses: true, message: 'OK' })
    expect(point.summary.saldo_point.value).toBe(70)
    await expect(point.eksekusiTukarHadiah(4, 1)).rejects.toThrow('Gagal tukar hadiah')
  })

  it('answers an empty reward list when the answer is not a list, and fails a preview to its caller', async () => {
    const point = createPoint({
      getPointHadiahList: vi.fn().mockResolvedValue({}),
      previewPointDiskon: vi.fn().mockRejectedValue(new Error('Saldo kurang')),
    })
    await expect(point.loadDaftarHadiah(null)).resolves.toEqual([])
    await expect(point.fetchPreviewDiskon(4, 50)).rejects.toThrow('Saldo kurang')
    expect(point.state.error).toBe('Saldo kurang')
    point.resetPoint()
    expect(point.state).toMatchObject({ info: null, preview: null, hadiah: [], error: '' })
  })

  it.each([
    ['Budi Santoso Wijaya', 'BS'],
    ['ani', 'A'],
    ['', '?'],
  ])('initials of %j are %s', (nama, text) => {
    expect(initials(nama)).toBe(text)
  })
})

describe('redeeming points', () => {
  it('previews only within the minimum and the balance, with the rule texts', async () => {
    const { redeemRules, redeemable } = await import('./usePoint')
    expect([50, 120, 130, 49, ''].map(v => redeemable(v, 50, 120))).toEqual([true, true, false, false, false])
    const texts = v => redeemRules(50, 120).map(rule => rule(v)).filter(r => r !== true)
    expect(texts(130)).toEqual(['Maksimal 120 point'])
    expect(texts(0)).toEqual(['Wajib diisi', 'Minimal 50 point'])
  })
})
