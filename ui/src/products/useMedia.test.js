import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { invoke } from '@/shell/bridge'
import { produkFotoUrl, resetMedia, useMedia } from './useMedia'

vi.mock('@/shell/bridge', () => ({
  invoke: vi.fn(),
  convertFileSrc: path => `/asset/${encodeURIComponent(path)}`,
}))

beforeEach(() => {
  vi.clearAllMocks()
  resetMedia()
})

describe('product photo addresses', () => {
  it('joins the media folder, produk and the name with the folder own separator', async () => {
    invoke.mockResolvedValueOnce({ media_dir: '/home/toko/.local/share/com.orven.pos.offline/media' })
    useMedia()
    expect(produkFotoUrl('12_1700000000000.png')).toBe('')
    await flushPromises()
    expect(produkFotoUrl('12_1700000000000.png')).toBe(
      '/asset/' + encodeURIComponent('/home/toko/.local/share/com.orven.pos.offline/media/produk/12_1700000000000.png'),
    )
    resetMedia()
    invoke.mockResolvedValueOnce({ media_dir: 'C:\\Data\\media' })
    useMedia()
    await flushPromises()
    expect(produkFotoUrl('a.jpg')).toBe('/asset/' + encodeURIComponent('C:\\Data\\media\\produk\\a.jpg'))
  })

  it.each(['', null, '../x.png', 'a/b.png', 'a\\b.png', 'x..png'])('gives nothing for %j', async name => {
    invoke.mockResolvedValueOnce({ media_dir: '/media' })
    useMedia()
    await flushPromises()
    expect(produkFotoUrl(name)).toBe('')
  })

  it('asks once, and again after a failure', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    invoke.mockRejectedValueOnce('gagal')
    useMedia()
    useMedia()
    await flushPromises()
    expect(invoke).toHaveBeenCalledTimes(1)
    expect(error).toHaveBeenCalledWith('Gagal membaca lokasi media:', 'gagal')
    expect(produkFotoUrl('a.png')).toBe('')
    invoke.mockResolvedValueOnce({ media_dir: '/media' })
    useMedia()
    await flushPromises()
    useMedia()
    expect(invoke).toHaveBeenCalledTimes(2)
    expect(invoke).toHaveBeenLastCalledWith('db_get_data_paths', {})
    expect(produkFotoUrl('a.png')).toBe('/asset/' + encodeURIComponent('/media/produk/a.png'))
    error.mockRestore()
  })
})
