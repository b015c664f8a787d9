import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { deferred } from '@/testing/deferred'
import { barcodeText, createCekHarga, groupRows, moveHighlight } from './cekHarga'

const row = (id_produk, nama_produk, id_satuan, nama_satuan, konversi, harga_jual, stok_dasar, extra = {}) => ({
  id_produk,
  kode_produk: `P-${id_produk}`,
  nama_produk,
  stok_dasar,
  id_kategori: 1,
  merk: null,
  id_satuan,
  kode_produk_satuan: `${nama_satuan}-${id_produk}`,
  nama_satuan,
  harga_jual,
  harga_beli: harga_jual - 100,
  konversi,
  stok_satuan: Math.trunc(stok_dasar / konversi),
  ...extra,
})

// Teh (stock 25: PCS, PAK covered, DUS not) and Susu, as the command orders them.
const TEH_PCS = row(1, 'Teh', 1, 'PCS', 1, 1_000, 25)
const TEH_PAK = row(1, 'Teh', 2, 'PAK', 10, 9_500, 25)
const TEH_DUS = row(1, 'Teh', 3, 'DUS', 40, 36_000, 25)
const SUSU_PCS = row(2, 'Susu', 1, 'PCS', 1, 1_500, 100)
const REPLY = [SUSU_PCS, TEH_PCS, TEH_PAK, TEH_DUS]

describe('grouping the unit rows', () => {
  it('puts every product once in order of first appearance with its units in reply order', () => {
    const groups = groupRows([TEH_PCS, SUSU_PCS, TEH_PAK, TEH_DUS])
    expect(groups.map(g => g.nama_produk)).toEqual(['Teh', 'Susu'])
    expect(groups[0].satuans.map(u => u.nama_satuan)).toEqual(['PCS', 'PAK', 'DUS'])
    expect(groups[0].satuans.map(u => u.stok_satuan)).toEqual([25, 2, 0])
    expect(groups[0].stok_dasar).toBe(25)
    expect(groups[0].kode_produk).toBe('P-1')
    expect(Object.keys(groups[0].satuans[0])).toEqual([
      'id_satuan',
      'nama_satuan',
      'harga_jual',
      'harga_beli',
      'konversi',
      'stok_satuan',
      'kode_produk_satuan',
    ])
    expect(groupRows(null)).toEqual([])
  })

  it('writes empty parentheses for a unit without a barcode', () => {
    expect(barcodeText({ kode_produk_satuan: '899' })).toBe('(899)')
    expect(barcodeText({ kode_produk_satuan: null })).toBe('()')
  })

  it('moves the highlight within the list and stops at its ends', () => {
    expect(moveHighlight('ArrowDown', -1, 3)).toBe(0)
    expect(moveHighlight('ArrowDown', 1, 3)).toBe(2)
    expect(moveHighlight('ArrowDown', 2, 3)).toBe(2)
    expect(moveHighlight('ArrowUp', -1, 3)).toBe(0)
    expect(moveHighlight('ArrowUp', 2, 3)).toBe(1)
    expect(moveHighlight('ArrowUp', 0, 3)).toBe(0)
  })
})

const key = name => ({ key: name, preventDefault: vi.fn() })

describe('the price check state', () => {
  it('calls nothing below two characters and shows the not-found notice for one', async () => {
    const query = vi.fn(async () => REPLY)
    const cek = createCekHarga(query)
    await cek.input('t')
    expect(query).not.toHaveBeenCalled()
    expect(cek.view()).toBe('not-found')
    await cek.input('')
    expect(cek.view()).toBe('placeholder')
  })

  it('selects a single product at once and lists several', async () => {
    const cek = createCekHarga(async text => (text === 'teh' ? [TEH_PCS, TEH_PAK, TEH_DUS] : REPLY))
    await cek.input('teh')
    expect(cek.view()).toBe('detail')
    expect(cek.state.selected.nama_produk).toBe('Teh')
    await cek.input('te ')
    expect(cek.view()).toBe('list')
    expect(cek.state.selected).toBe(null)
    expect(cek.state.groups.map(g => g.nama_produk)).toEqual(['Susu', 'Teh'])
  })

  it('sends the text unchanged', async () => {
    const query = vi.fn(async () => [])
    const cek = createCekHarga(query)
    await cek.input(' 89 ')
    expect(query).toHaveBeenCalledWith(' 89 ')
    expect(cek.view()).toBe('not-found')
  })

  it('moves through several products with the arrows, picks with Enter and goes back with Escape', async () => {
    const cek = createCekHarga(async () => REPLY)
    await cek.input('te')
    const down = key('ArrowDown')
    cek.keydown(down)
    expect(down.preventDefault).toHaveBeenCalled()
    cek.keydown(key('ArrowDown'))
    cek.keydown(key('ArrowDown'))
    expect(cek.state.highlight).toBe(1)
    cek.keydown(key('ArrowUp'))
    expect(cek.state.highlight).toBe(0)
    const enter = key('Enter')
    cek.keydown(enter)
    expect(enter.preventDefault).toHaveBeenCalled()
    expect(cek.state.selected.nama_produk).toBe('Susu')
    expect(cek.state.highlight).toBe(-1)
    cek.keydown(key('Enter'))
    expect(cek.state.selected.nama_produk).toBe('Susu') // nothing highlighted: Enter does nothing
    const escape = key('Escape')
    cek.keydown(escape)
    expect(escape.preventDefault).not.toHaveBeenCalled()
    expect(cek.view()).toBe('list')
  })

  it('leaves the keys alone with a single product, so a scanner Enter does nothing', async () => {
    const cek = createCekHarga(async () => [TEH_PCS])
    await cek.input('899')
    const enter = key('Enter')
    cek.keydown(enter)
    cek.keydown(key('Escape'))
    cek.keydown(key('ArrowDown'))
    expect(enter.preventDefault).not.toHaveBeenCalled()
    expect(cek.view()).toBe('detail')
    expect(cek.state.highlight).toBe(-1)
  })

  it('shows only the reply of the latest text', async () => {
    const answers = { te: deferred(), teh: deferred() }
    const query = vi.fn(text => answers[text].promise)
    const cek = createCekHarga(query)
    const first = cek.input('te')
    const second = cek.input('teh')
    expect(cek.view()).toBe('loading')
    answers.te.resolve(REPLY)
    await flushPromises()
    expect(query).toHaveBeenCalledWith('teh')
    answers.teh.resolve([TEH_PCS])
    await Promise.all([first, second])
    expect(cek.view()).toBe('detail')
    expect(cek.state.rows).toEqual([TEH_PCS])
  })

  it('drops a reply still on its way when the text becomes too short', async () => {
    const late = deferred()
    const cek = createCekHarga(() => late.promise)
    const pending = cek.input('te')
    await cek.input('t')
    late.resolve(REPLY)
    await pending
    await flushPromises()
    expect(cek.state.groups).toEqual([])
    expect(cek.view()).toBe('not-found')
  })

  it('keeps what is shown when the search fails, writing the error to the console', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    let fail = false
    const cek = createCekHarga(async () => {
      if (fail) throw 'database is locked'
      return [TEH_PCS]
    })
    await cek.input('teh')
    fail = true
    await cek.input('tehx')
    expect(error).toHaveBeenCalledWith('Search error:', 'database is locked')
    expect(cek.view()).toBe('detail')
    expect(cek.loading.value).toBe(false)
    error.mockRestore()
  })

  it('empties the text with the clear button without searching or hiding the result', async () => {
    const query = vi.fn(async () => REPLY)
    const cek = createCekHarga(query)
    await cek.input('te')
    await cek.input(null)
    expect(cek.state.text).toBe('')
    expect(query).toHaveBeenCalledTimes(1)
    expect(cek.view()).toBe('list')
  })
})
