import { describe, expect, it } from 'vitest'
import { bacaDesain, hapusDesainTersimpan, KUNCI_DESAIN, simpanDesain } from './designStore'

function memori(awal) {
  const data = new Map(awal === undefined ? [] : [[KUNCI_DESAIN, awal]])
  return {
    getItem: (k) => (data.has(k) ? data.get(k) : null),
    setItem: (k, v) => data.set(k, String(v)),
    raw: () => data.get(KUNCI_DESAIN),
  }
}

const desain = (over = {}) => ({ nama: 'Rak besar', jenis: 'rak', kertas: {}, elemen: [{ tipe: 'teks' }], ...over })

describe('the design store', () => {
  it.each([
    ['nothing stored', undefined],
    ['an object', '{"a":1}'],
    ['a number', '5'],
    ['broken JSON', '[{'],
  ])('reads %s as no designs', (_, raw) => {
    expect(bacaDesain(memori(raw))).toEqual([])
  })

  it('reads nothing when storage is unavailable', () => {
    expect(
      bacaDesain({
        getItem: () => {
          throw new Error('denied')
        },
      }),
    ).toEqual([])
  })

  it('stores a new design with a fresh id, a trimmed name and normalised fields', () => {
    const s = memori()
    const d = simpanDesain(desain({ nama: `  ${'x'.repeat(120)}  `, jenis: 'lain', is_default: 1 }), s)
    expect(d.id).toMatch(/^l[0-9a-z]+$/)
    expect(d.nama).toBe('x'.repeat(100))
    expect(d.jenis).toBe('produk')
    expect(d.is_default).toBe(true)
    expect(d.kertas).toMatchObject({ mode: 'rol', label_w: 50 })
    expect(d.elemen[0]).toMatchObject({ tipe: 'teks', w: 10, h: 5 })
    expect(JSON.parse(s.raw())).toEqual([d])
  })

  it('refuses an empty name', () => {
    expect(() => simpanDesain(desain({ nama: ' \t ' }), memori())).toThrow('Nama desain wajib diisi.')
  })

  it('keeps one default per kind', () => {
    const s = memori()
    const a = simpanDesain(desain({ nama: 'A', is_default: true }), s)
    const p = simpanDesain(desain({ nama: 'P', jenis: 'produk', is_default: true }), s)
    const b = simpanDesain(desain({ nama: 'B', is_default: true }), s)
    expect(bacaDesain(s).map((d) => [d.id, d.is_default])).toEqual([
      [a.id, false],
      [p.id, true],
      [b.id, true],
    ])
  })

  it('replaces a design with the same id in place', () => {
    const s = memori()
    const a = simpanDesain(desain({ nama: 'A' }), s)
    simpanDesain(desain({ nama: 'B' }), s)
    simpanDesain({ ...a, nama: 'A2' }, s)
    expect(bacaDesain(s).map((d) => d.nama)).toEqual(['A2', 'B'])
  })

  it('refuses a 51st design but still lets the 50 be edited', () => {
    const list = Array.from({ length: 50 }, (_, i) => ({ id: `d${i}`, nama: `D${i}`, jenis: 'produk' }))
    const s = memori(JSON.stringify(list))
    expect(() => simpanDesain(desain(), s)).toThrow('Maksimal 50 desain tersimpan. Hapus yang tidak terpakai dulu.')
    expect(simpanDesain(desain({ id: 'd7', nama: 'Tujuh' }), s).nama).toBe('Tujuh')
    expect(bacaDesain(s)).toHaveLength(50)
  })

  it('replaces a stored non-list on saving', () => {
    const s = memori('{"rusak":true}')
    simpanDesain(desain(), s)
    expect(bacaDesain(s)).toHaveLength(1)
  })

  it('reports full storage and keeps what was stored', () => {
    const s = memori('[]')
    const penuh = { getItem: s.getItem, setItem: () => {
      throw new Error('QuotaExceededError')
    } }
    expect(() => simpanDesain(desain(), penuh)).toThrow('Penyimpanan perangkat penuh atau tidak tersedia.')
    expect(s.raw()).toBe('[]')
  })

  it('deletes by id', () => {
    const s = memori()
    const a = simpanDesain(desain({ nama: 'A' }), s)
    simpanDesain(desain({ nama: 'B' }), s)
    hapusDesainTersimpan(a.id, s)
    expect(bacaDesain(s).map((d) => d.nama)).toEqual(['B'])
  })
})
