import { describe, expect, it } from 'vitest'
import { skalaPratinjau } from './pratinjau'

describe('the preview scale', () => {
  it.each([
    ['a 50 × 30 label in 600 px', { lebar: 50, tinggi: 30 }, 600, 2.4, Math.min(520, 30 * (96 / 25.4) * 2.4 + 26)],
    ['an A4 sheet in 600 px', { lebar: 210, tinggi: 297 }, 600, 576 / (210 * (96 / 25.4)), 520],
    ['a narrow container keeps 0.3', { lebar: 210, tinggi: 297 }, 100, 0.3, 297 * (96 / 25.4) * 0.3 + 26],
    ['a long roll stays 520 px high', { lebar: 50, tinggi: 1800 }, 600, 2.4, 520],
  ])('%s', (_, ukuran, wadah, skala, tinggi) => {
    const got = skalaPratinjau(ukuran, wadah)
    expect(got.skala).toBeCloseTo(skala, 6)
    expect(got.tinggiKotak).toBeCloseTo(tinggi, 6)
  })
})
