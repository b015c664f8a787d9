import { describe, expect, it } from 'vitest'
import { SETTING_FIELDS, defaultSetting, numberOf, settingData } from './pointSetting'

describe('point settings form', () => {
  it('starts from the seeded values', () => {
    expect(Object.values(defaultSetting())).toEqual([1, 10000, 1, 100, 10, 1, 50, 365, 1])
    expect(Object.keys(defaultSetting())).toEqual(SETTING_FIELDS)
  })

  it('sends each field as a number: empty and non-numbers as 0, a fraction as typed', () => {
    const form = { ...defaultSetting(), nominal_per_point: '', nilai_per_point: '2.5', min_redeem_diskon: 'abc', expired_hari: '30' }
    expect(settingData(form)).toEqual({
      is_active: 1,
      nominal_per_point: 0,
      allow_diskon: 1,
      nilai_per_point: 2.5,
      min_redeem_diskon: 0,
      allow_hadiah: 1,
      min_redeem_hadiah: 50,
      expired_hari: 30,
      point_saat_diskon: 1,
    })
    expect(Object.keys(settingData({ extra: 1, ...defaultSetting() }))).toEqual(SETTING_FIELDS)
    expect(numberOf(null)).toBe(0)
  })
})
