import { describe, expect, it } from 'vitest'
import {
  chooseProduct,
  createKeys,
  deleteText,
  detailProductIds,
  emptyPromoForm,
  formFromDetail,
  periodLine,
  promoData,
  promoFormProblem,
  promoStatus,
  resetRulesForType,
  unitTitle,
} from './promo'
import { joinDateTime, readTime, splitDateTime } from './promoDateTime'

const at = text => {
  const [d, t] = text.split(' ')
  const [y, m, day] = d.split('-').map(Number)
  const [h, min, s] = t.split(':').map(Number)
  return new Date(y, m - 1, day, h, min, s)
}

const KOPI = {
  id_produk: 7,
  kode_produk: 'KP-1',
  nama_produk: 'Kopi',
  units: [
    { id_satuan: 1, nama_satuan: 'PCS', konversi: 1, harga_jual: 5000 },
    { id_satuan: 2, nama_satuan: 'BOX', konversi: 10, harga_jual: 48000 },
  ],
}
const TEH = { id_produk: 8, kode_produk: 'TH-1', nama_produk: 'Teh', units: [{ id_satuan: 3, nama_satuan: 'DUS', konversi: 1, harga_jual: 0 }] }

describe('status chip', () => {
  const row = (start_at, end_at, is_active = 1) => ({ start_at, end_at, is_active })
  it.each([
    ['a bare-date end lasts to its last second', row(null, '2024-05-01'), '2024-05-01 23:59:59', 'Berlaku'],
    ['and is over the next second', row(null, '2024-05-01'), '2024-05-02 00:00:00', 'Kedaluwarsa'],
    ['a start a minute ahead', row('2024-05-01 10:01:00', null), '2024-05-01 10:00:00', 'Terjadwal'],
    ['a start reached', row('2024-05-01 10:00:00', '2024-05-01 10:00:59'), '2024-05-01 10:00:00', 'Berlaku'],
    ['a full end passed', row(null, '2024-05-01 08:30:59'), '2024-05-01 08:31:00', 'Kedaluwarsa'],
    ['no period', row(null, null), '2030-01-01 00:00:00', 'Berlaku'],
    ['switched off', row(null, null, 0), '2024-05-01 00:00:00', 'Nonaktif'],
  ])('%s', (_, promo, now, text) => {
    expect(promoStatus(promo, at(now)).text).toBe(text)
  })

  it('takes the theme colours', () => {
    const now = at('2024-05-01 10:00:00')
    expect(promoStatus({ is_active: 0 }, now).color).toBe('secondary')
    expect(promoStatus({ is_active: 1, start_at: '2025-01-01 00:00:00' }, now).color).toBe('info')
    expect(promoStatus({ is_active: 1, end_at: '2024-01-01' }, now).color).toBe('warning')
    expect(promoStatus({ is_active: 1 }, now).color).toBe('success')
  })
})

describe('card and dialog texts', () => {
  it('shows a period line only when there is a start or an end', () => {
    expect(periodLine({ start_at: null, end_at: null })).toBeNull()
    expect(periodLine({ start_at: '2024-05-01 00:00:00', end_at: null })).toMatch(/^01 Mei 2024 → —$/)
  })

  it('names the promotion in the delete question', () => {
    expect(deleteText({ nama: 'Beli 2', kode: 'PRM-000001' })).toBe(
      'Promo "Beli 2" (PRM-000001) beserta semua aturan dan bonusnya akan dihapus permanen. Riwayat transaksi tidak terpengaruh.',
    )
  })

  it('shows a unit with its size only above one', () => {
    expect(KOPI.units.map(unitTitle)).toEqual(['PCS', 'BOX (×10)'])
  })
})

describe('promotion form', () => {
  it('starts a new promotion with one buy-get rule holding one bonus', () => {
    const form = emptyPromoForm(createKeys())
    expect(form).toMatchObject({ id: null, kode: '', tipe: 'buy_get', prioritas: 1, is_active: true })
    expect(form.rules).toHaveLength(1)
    expect(form.rules[0]).toMatchObject({ tipe_diskon: 'none', beli_qty: 1, diskon_value: null })
    expect(form.rules[0].bonuses).toHaveLength(1)
    expect(form.rules[0].bonuses[0]).toMatchObject({ bonus_qty: 1, free: true, harga_tebus: 0, is_multiple: true })
  })

  it('resets every rule when the type changes, and back again', () => {
    const key = createKeys()
    const form = emptyPromoForm(key)
    form.rules[0].bonuses[0].product = TEH
    form.rules.push({ ...form.rules[0], key: key(), diskon_value: 5 })
    form.tipe = 'diskon'
    resetRulesForType(form, key)
    expect(form.rules.map(r => [r.tipe_diskon, r.diskon_value, r.bonuses.length])).toEqual([
      ['persen', null, 0],
      ['persen', null, 0],
    ])
    form.rules[0].diskon_value = 10
    form.tipe = 'buy_get'
    resetRulesForType(form, key)
    expect(form.rules.map(r => [r.tipe_diskon, r.diskon_value, r.bonuses.length, r.bonuses[0].product])).toEqual([
      ['none', null, 1, null],
      ['none', null, 1, null],
    ])
    const keys = [form.rules[0].bonuses[0].key, form.rules[1].bonuses[0].key]
    expect(new Set(keys).size).toBe(2)
  })

  it('keeps a chosen unit the new product has, else takes its first or none', () => {
    const entry = { product: null, id_satuan: null }
    chooseProduct(entry, KOPI)
    expect(entry.id_satuan).toBe(1)
    entry.id_satuan = 2
    chooseProduct(entry, { ...KOPI, id_produk: 9 })
    expect(entry.id_satuan).toBe(2)
    chooseProduct(entry, TEH)
    expect(entry.id_satuan).toBe(3)
    chooseProduct(entry, { ...TEH, units: [] })
    expect(entry.id_satuan).toBeNull()
  })

  it('checks the form in its order before anything is sent', () => {
    const form = emptyPromoForm(createKeys())
    expect(promoFormProblem(form, null)).toBe('Sesi login tidak ditemukan — silakan login ulang')
    expect(promoFormProblem(form, 1)).toBe('Nama promo wajib diisi')
    form.nama = '   '
    expect(promoFormProblem(form, 1)).toBe('Nama promo wajib diisi')
    form.nama = 'Promo'
    expect(promoFormProblem(form, 1)).toBe('Aturan #1: pilih produk dan satuan')
    chooseProduct(form.rules[0], KOPI)
    expect(promoFormProblem(form, 1)).toBe('Aturan #1, bonus #1: pilih produk dan satuan')
    chooseProduct(form.rules[0].bonuses[0], TEH)
    form.rules.push({ ...form.rules[0], product: null, bonuses: [{ product: null, id_satuan: null }] })
    // A rule's own check comes before its bonuses.
    expect(promoFormProblem(form, 1)).toBe('Aturan #2: pilih produk dan satuan')
    form.rules[1].product = KOPI
    form.rules[1].id_satuan = 2
    expect(promoFormProblem(form, 1)).toBe('Aturan #2, bonus #1: pilih produk dan satuan')
    form.rules = []
    expect(promoFormProblem(form, 1)).toBe('Tambahkan minimal 1 aturan promo')
    // A promotion stored without rules is saved so.
    form.storedWithoutRules = true
    expect(promoFormProblem(form, 1)).toBe(null)
  })

  it('sends the record the save expects', () => {
    const key = createKeys()
    const form = emptyPromoForm(key)
    Object.assign(form, { kode: '   ', nama: ' Beli 2 ', prioritas: '', start_at: '2024-05-01T08:30', end_at: '' })
    chooseProduct(form.rules[0], KOPI)
    Object.assign(form.rules[0], { beli_qty: '2', diskon_value: 9 })
    chooseProduct(form.rules[0].bonuses[0], TEH)
    Object.assign(form.rules[0].bonuses[0], { bonus_qty: '', free: true, harga_tebus: 750 })
    form.rules[0].bonuses.push({ key: key(), id: null, product: KOPI, id_satuan: 2, bonus_qty: 1, free: false, harga_tebus: '', is_multiple: false })
    expect(promoData(form)).toEqual({
      id: null,
      kode: null,
      nama: ' Beli 2 ',
      tipe: 'buy_get',
      prioritas: 1,
      start_at: '2024-05-01T08:30',
      end_at: null,
      is_active: true,
      rules: [
        {
          id: null,
          id_produk: 7,
          id_satuan: 1,
          beli_qty: 2,
          tipe_diskon: 'none',
          diskon_value: null,
          bonuses: [
            { id: null, id_produk: 8, id_satuan: 3, bonus_qty: 0, harga_tebus: null, is_multiple: true },
            { id: null, id_produk: 7, id_satuan: 2, bonus_qty: 1, harga_tebus: 0, is_multiple: false },
          ],
        },
      ],
    })
    form.kode = ' prm-7 '
    form.prioritas = '0'
    expect(promoData(form)).toMatchObject({ kode: 'prm-7', prioritas: 1 })
    form.prioritas = '1000'
    expect(promoData(form).prioritas).toBe(1000)
    form.tipe = 'diskon'
    resetRulesForType(form, key)
    form.rules[0].tipe_diskon = 'nominal'
    expect(promoData(form).rules[0]).toMatchObject({ tipe_diskon: 'nominal', diskon_value: 0, bonuses: [] })
  })

  it('reopens a stored promotion with its units, a stored price 0 as free', () => {
    const detail = {
      id: 4,
      kode: 'PRM-000004',
      nama: 'Lama',
      tipe: 'buy_get',
      prioritas: 3,
      start_at: '2024-05-01 08:30:00',
      end_at: null,
      is_active: 0,
      rules: [
        {
          id: 11,
          id_produk: 7,
          nama_produk: 'Kopi',
          id_satuan: 2,
          nama_satuan: 'BOX',
          beli_qty: 2,
          tipe_diskon: 'none',
          diskon_value: null,
          bonuses: [
            { id: 21, id_produk: 8, nama_produk: '', id_satuan: 3, bonus_qty: 1, harga_tebus: 0, is_multiple: 1 },
            { id: 22, id_produk: 7, nama_produk: 'Kopi', id_satuan: 1, bonus_qty: 1, harga_tebus: 1500, is_multiple: 0 },
            { id: 23, id_produk: 9, nama_produk: 'Gula', id_satuan: 1, bonus_qty: 1, harga_tebus: null, is_multiple: 1 },
          ],
        },
      ],
    }
    expect(detailProductIds(detail)).toEqual([7, 8, 9])
    const units = new Map([
      [7, KOPI.units],
      [8, []],
      [9, []],
    ])
    const form = formFromDetail(detail, units, createKeys())
    expect(form).toMatchObject({ id: 4, start_at: '2024-05-01T08:30', end_at: '', is_active: false, prioritas: 3 })
    expect(form.storedWithoutRules).toBe(false)
    // Stored without rules, as a file without its rule table brings it: the form saves it so.
    const bare = formFromDetail({ ...detail, rules: [] }, units, createKeys())
    expect(bare.storedWithoutRules).toBe(true)
    expect(promoFormProblem(bare, 1)).toBe(null)
    expect(promoData(bare).rules).toEqual([])
    expect(form.rules[0].product).toEqual({ id_produk: 7, kode_produk: '', nama_produk: 'Kopi', units: KOPI.units })
    expect(form.rules[0].bonuses.map(b => [b.product.nama_produk, b.free, b.harga_tebus, b.is_multiple])).toEqual([
      ['Produk #8', true, 0, true],
      ['Kopi', false, 1500, false],
      ['Gula', true, 0, true],
    ])
    // Sent back unchanged: the free bonus with null, the stored unit ids kept.
    const data = promoData(form)
    expect(data.rules[0]).toMatchObject({ id: 11, id_satuan: 2 })
    expect(data.rules[0].bonuses.map(b => [b.id, b.id_satuan, b.harga_tebus])).toEqual([
      [21, 3, null],
      [22, 1, 1500],
      [23, 1, null],
    ])
  })
})

describe('period field text', () => {
  it('joins the date field\'s date and a time as the program keeps a moment', () => {
    expect(joinDateTime('2024-05-01', '08:30')).toBe('2024-05-01T08:30')
    expect(joinDateTime('2024-05-01', '')).toBe('2024-05-01T00:00')
    expect(joinDateTime('', '08:30')).toBe('')
    expect(splitDateTime('2024-05-01T08:30')).toEqual({ date: '2024-05-01', time: '08:30' })
    expect(splitDateTime('')).toEqual({ date: '', time: '00:00' })
  })

  it.each([
    ['', '00:00', null],
    ['8.30', '08:30', null],
    [' 23:59 ', '23:59', null],
    ['24:00', null, 'Jam tidak valid'],
    ['12:60', null, 'Jam tidak valid'],
    ['8', null, 'Jam tidak valid'],
    ['08:3O', null, 'Jam tidak valid'],
  ])('reads the time %j as %j', (typed, value, error) => {
    expect(readTime(typed)).toEqual({ value, error })
  })
})
