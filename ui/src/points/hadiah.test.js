import { describe, expect, it } from 'vitest'
import { canExchange, emptyHadiahForm, hadiahData, hadiahFormFrom, hadiahFormProblem, matchesSearch, shortfall, stockChip } from './hadiah'

const PAYUNG = { id: 4, nama_hadiah: 'Payung Lipat', deskripsi: 'Warna BIRU', foto: null, harga_point: 50, stok: 3, is_active: 1 }

describe('reward catalogue', () => {
  it('searches name and description ignoring case and surrounding spaces', () => {
    expect(matchesSearch(PAYUNG, '  biru ')).toBe(true)
    expect(matchesSearch(PAYUNG, 'LIPAT')).toBe(true)
    expect(matchesSearch(PAYUNG, 'gelas')).toBe(false)
    expect(matchesSearch({ ...PAYUNG, deskripsi: null }, 'biru')).toBe(false)
    expect(matchesSearch(PAYUNG, null)).toBe(true)
  })

  it('shows -1 as Unlimited, 0 as Habis and other stock in pieces', () => {
    expect(stockChip(-1)).toEqual({ text: 'Unlimited', color: 'success' })
    expect(stockChip(0)).toEqual({ text: 'Habis', color: 'error' })
    expect(stockChip(-3)).toEqual({ text: '-3 pcs', color: 'info' })
  })

  it('refuses a blank name and a price below 1 before sending', () => {
    expect(hadiahFormProblem({ ...emptyHadiahForm(), nama_hadiah: '   ' })).toBe('Nama hadiah tidak boleh kosong')
    expect(hadiahFormProblem({ ...emptyHadiahForm(), nama_hadiah: 'Gelas', harga_point: 0 })).toBe('Harga point minimal 1')
    expect(hadiahFormProblem({ ...emptyHadiahForm(), nama_hadiah: 'Gelas', harga_point: '' })).toBe('Harga point minimal 1')
    expect(hadiahFormProblem({ ...emptyHadiahForm(), nama_hadiah: 'Gelas' })).toBeNull()
  })

  it('sends the name as typed, numbers as numbers and the id of an edit', () => {
    const form = { ...hadiahFormFrom(PAYUNG), nama_hadiah: ' Payung ', harga_point: '1.5', stok: '' }
    expect(hadiahData(form, 4)).toEqual({
      id: 4,
      nama_hadiah: ' Payung ',
      deskripsi: 'Warna BIRU',
      foto: '',
      harga_point: 1.5,
      stok: 0,
      is_active: 1,
    })
    expect(hadiahData(emptyHadiahForm())).not.toHaveProperty('id')
  })

  it('lets the exchange screen judge a reward against the shown balance', () => {
    expect(canExchange(PAYUNG, 50)).toBe(true)
    expect(canExchange(PAYUNG, 49)).toBe(false)
    expect(canExchange({ ...PAYUNG, stok: 0 }, 500)).toBe(false)
    expect(canExchange({ ...PAYUNG, stok: -1 }, 50)).toBe(true)
    expect(canExchange({ ...PAYUNG, is_active: 0 }, 500)).toBe(false)
    expect(shortfall(PAYUNG, 20)).toBe(30)
    expect(shortfall(PAYUNG, 80)).toBe(0)
  })
})
