// The point settings form: its nine fields, their starting values and the
// record the save command receives.

export const SETTING_FIELDS = [
  'is_active',
  'nominal_per_point',
  'allow_diskon',
  'nilai_per_point',
  'min_redeem_diskon',
  'allow_hadiah',
  'min_redeem_hadiah',
  'expired_hari',
  'point_saat_diskon',
]

export const defaultSetting = () => ({
  is_active: 1,
  nominal_per_point: 10000,
  allow_diskon: 1,
  nilai_per_point: 100,
  min_redeem_diskon: 10,
  allow_hadiah: 1,
  min_redeem_hadiah: 50,
  expired_hari: 365,
  point_saat_diskon: 1,
})

// A field as a number: an empty field is 0, as is anything that is no number;
// a fraction stays as typed (the command refuses it).
export function numberOf(value) {
  const n = Number(value ?? 0)
  return Number.isNaN(n) ? 0 : n
}

// The nine fields in the save command's order, each as a number.
export function settingData(form) {
  return Object.fromEntries(SETTING_FIELDS.map(key => [key, numberOf(form[key])]))
}
