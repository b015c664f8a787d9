import { describe, expect, it } from 'vitest'
import { cartLineKey, newestLine, revealInBox } from './newestLine'

const line = (id_produk, qty, more = {}) => ({ id_produk, id_satuan: 1, qty, harga_jual: 1000, ...more })
const bonus = (id_produk, qty, bonus_key = `bonus_9_1_${id_produk}_1`) =>
  line(id_produk, qty, { is_promo_item: true, bonus_key, harga_jual: 0 })

describe('the line just rung up', () => {
  it('is the line added or whose quantity changed, a bonus only when no line of its own did', () => {
    const three = [line(1, 1), line(2, 1), line(3, 1)]
    const cases = [
      ['a line added at the end', three, [...three, line(4, 1)], 3],
      ['a scan of a line higher up', three, [line(1, 1), line(2, 2), line(3, 1)], 1],
      ['a line made one fewer', three, [line(1, 1), line(2, 1), line(3, 0)], 2],
      ['the same product in another unit', three, [...three, line(1, 1, { id_satuan: 2 })], 3],
      ['a line and the bonus it earned', three, [line(1, 3), line(2, 1), line(3, 1), bonus(5, 1)], 0],
      ['a bonus alone, after its line', [...three, bonus(5, 1)], [...three, bonus(5, 2)], 3],
      ['two bonuses of one product told apart', [...three, bonus(5, 1)], [...three, bonus(5, 1), bonus(5, 1, 'bonus_8_1_5_1')], 4],
      ['a cart restored whole', [], [...three, bonus(5, 1)], 2],
      ['a line taken away', three, [line(1, 1), line(3, 1)], -1],
      ['a price changed by hand or by a promotion', three, [line(1, 1), line(2, 1, { harga_jual: 900 }), line(3, 1)], -1],
      ['the cart emptied after a sale', three, [], -1],
      ['nothing before', undefined, [line(1, 1)], 0],
    ]
    for (const [name, before, after, want] of cases) expect(newestLine(before, after), name).toBe(want)
    expect(cartLineKey(line(7, 1, { id_satuan: null }))).toBe('7-null')
  })
})

describe('revealing a row in its scrolling box', () => {
  // A box whose visible part runs from 100 to 300 (a 2px edge above it), and
  // a row 40 high at `at` on the screen.
  const place = (at, scrollTop = 500) => {
    const box = { clientTop: 2, clientHeight: 200, scrollTop, getBoundingClientRect: () => ({ top: 98 }) }
    revealInBox(box, { getBoundingClientRect: () => ({ top: at, bottom: at + 40 }) })
    return box.scrollTop
  }

  it('scrolls the least distance that brings the row in, and not at all when it is in', () => {
    const cases = [
      ['below', 400, 640],
      ['partly below', 280, 520],
      ['above', 20, 420],
      ['partly above', 90, 490],
      ['inside', 150, 500],
      ['at the bottom edge', 260, 500],
    ]
    for (const [name, at, want] of cases) expect(place(at), name).toBe(want)
    // A row taller than the box shows its top.
    const box = { clientTop: 0, clientHeight: 100, scrollTop: 0, getBoundingClientRect: () => ({ top: 0 }) }
    revealInBox(box, { getBoundingClientRect: () => ({ top: 150, bottom: 400 }) })
    expect(box.scrollTop).toBe(150)
  })
})
