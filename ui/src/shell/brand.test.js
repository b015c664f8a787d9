import { describe, expect, it, vi } from 'vitest'
import { createBrand } from './brand'

const assetUrl = path => `/asset/${encodeURIComponent(path)}`

describe('refreshBrand', () => {
  it('takes the first row, trimmed, and the asset address of its logo', async () => {
    const brand = createBrand({
      loadSettings: async () => [
        { nama_perusahaan: '  Toko Maju  ', path_logo: '/data/media/logo 1.png' },
        { nama_perusahaan: 'Other', path_logo: '/x.png' },
      ],
      assetUrl,
    })
    await brand.refreshBrand()
    expect(brand.nama.value).toBe('Toko Maju')
    expect(brand.logoUrl.value).toBe('/asset/%2Fdata%2Fmedia%2Flogo%201.png')
  })

  it.each([
    ['an empty list', []],
    ['a row without name or logo', [{ nama_perusahaan: null, path_logo: null }]],
    ['a row with an empty logo path', [{ path_logo: '' }]],
    ['an answer that is not a list', { nama_perusahaan: 'X', path_logo: '/x.png' }],
  ])('empties both for %s', async (_, rows) => {
    const load = vi.fn(async () => [{ nama_perusahaan: 'Lama', path_logo: '/l.png' }])
    const brand = createBrand({ loadSettings: load, assetUrl })
    await brand.refreshBrand()
    load.mockImplementation(async () => rows)
    await brand.refreshBrand()
    expect(brand.nama.value).toBe('')
    expect(brand.logoUrl.value).toBe('')
  })

  it('keeps the previous brand when the call fails', async () => {
    const load = vi.fn(async () => [{ nama_perusahaan: 'Toko', path_logo: '/l.png' }])
    const brand = createBrand({ loadSettings: load, assetUrl })
    await brand.refreshBrand()
    load.mockImplementation(async () => Promise.reject('database is locked'))
    await expect(brand.refreshBrand()).resolves.toBeUndefined()
    expect(brand.nama.value).toBe('Toko')
    expect(brand.logoUrl.value).toBe('/asset/%2Fl.png')
  })

  it('clears a logo that failed to load until the next refresh', async () => {
    const brand = createBrand({ loadSettings: async () => [{ nama_perusahaan: 'Toko', path_logo: '/l.png' }], assetUrl })
    await brand.refreshBrand()
    brand.logoGagal()
    expect(brand.logoUrl.value).toBe('')
    expect(brand.nama.value).toBe('Toko')
    await brand.refreshBrand()
    expect(brand.logoUrl.value).toBe('/asset/%2Fl.png')
  })
})
