import { describe, expect, it } from 'vitest'
import { answerReader } from './answerReader'

// Answers whose every character is a place a piece may end: strings with
// escapes, quotes, brackets and commas inside them, numbers of every form,
// lists inside rows and inside the head, empty lists, rows that are not
// objects, spaces between everything, a key met twice and the keys a plain
// object treats apart.
const ANSWERS = [
  ['an answer as the FIFO report writes it', JSON.stringify({
    date_start: '2025-06-01',
    ringkasan: { hpp_fifo: 1250000, selisih_hpp: -3500, baris_estimasi: 0 },
    produk: [
      { id_produk: 1, nama_produk: 'Kopi "Kapal" 1/2 kg, [bubuk]', hpp_fifo: 12.5e3 },
      { id_produk: 2, nama_produk: 'Gula\\Pasir\n\t{curah}', hpp_fifo: -0 },
    ],
    persediaan: [{ id_produk: 3, nama_produk: 'Teh ☕ 日本 😀', nilai_fifo: 9007199254740991 }],
    total_nilai_fifo: 9007199254740991,
    produk_tidak_sinkron: 2,
  })],
  ['escapes of every kind', '{"a":"\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\ud83d\\ude00","list":["\\"]","\\\\",",","\\u005d"],"b":"\\\\"}'],
  ['numbers of every form', '{"n":[0,-0,1.5,-2.25e-3,1E+21,123456789012345678901234567890,-7],"last":-12.5e2}'],
  ['spaces between everything', ' \n{ "a" :\t[ 1 , { "b" : [ 2 , 3 ] } , [ ] ] ,\r\n "c" : { "d" : [ "x" ] } , "e" : [ ] } \n'],
  ['rows that are lists, strings and literals', '{"rows":[[1,[2]],"s",true,false,null,{"x":{}}],"h":null}'],
  ['a key met twice and keys a plain object orders apart', '{"b":[1],"2":"dua","__proto__":{"x":1},"b":[2,3],"1":[4]}'],
  ['an empty object', '{}'],
  ['an empty list as the last field', '{"h":1,"l":[]}'],
  ['an answer that is a list', '[{"a":1},{"a":2}]'],
  ['an answer that is a string', '"Selesai"'],
  ['an answer that is a number', '42'],
  ['an answer that is null', 'null'],
]

// Every way of cutting `text` in two, and in pieces of each small size.
function* cuts(text) {
  for (let at = 0; at <= text.length; at++) yield [text.slice(0, at), text.slice(at)]
  for (const size of [1, 2, 3, 7]) {
    const pieces = []
    for (let at = 0; at < text.length; at += size) pieces.push(text.slice(at, at + size))
    yield pieces
  }
}

function read(pieces) {
  const reader = answerReader()
  for (const piece of pieces) reader.push(piece)
  reader.end()
  return reader
}

describe('an answer read as it arrives', () => {
  it.each(ANSWERS)('reads %s as JSON.parse reads it whole, however it is cut', (_, text) => {
    const whole = JSON.stringify(JSON.parse(text))
    for (const pieces of cuts(text)) {
      const reader = read(pieces)
      expect(reader.complete).toBe(true)
      expect(JSON.stringify(reader.value)).toBe(whole)
      expect(reader.value).toEqual(JSON.parse(text))
    }
  })

  it('reads an empty text as no answer', () => {
    expect(read(['']).value).toBeNull()
  })

  it("keeps a field that is named __proto__ as the answer's own, as JSON.parse does", () => {
    const reader = read(['{"__proto__":{"polluted":1},"a":[]}'])
    expect(Object.getPrototypeOf(reader.value)).toBe(Object.prototype)
    expect(reader.value.polluted).toBeUndefined()
    expect(Object.keys(reader.value)).toEqual(['__proto__', 'a'])
  })

  it('holds the head and the first rows before the rest arrives, and the fields after the lists only then', () => {
    const reader = answerReader()
    reader.push('{"ringkasan":{"hpp_fifo":5},"produk":[{"id":1},{"id":2},{"id"')
    expect(reader.complete).toBe(false)
    expect(reader.value).toEqual({ ringkasan: { hpp_fifo: 5 }, produk: [{ id: 1 }, { id: 2 }] })
    reader.push(':3}],"total":9')
    expect(reader.value.produk).toEqual([{ id: 1 }, { id: 2 }, { id: 3 }])
    expect(reader.value.total).toBeUndefined()
    reader.push('}')
    reader.end()
    expect(reader.value).toEqual({ ringkasan: { hpp_fifo: 5 }, produk: [{ id: 1 }, { id: 2 }, { id: 3 }], total: 9 })
  })

  // Each malformed text is refused by JSON.parse too, cut anywhere.
  it.each([
    ['an empty place in a list', '{"l":[1,,2]}'],
    ['a list that starts with a comma', '{"l":[,1]}'],
    ['a comma after the last row', '{"l":[1,2,]}'],
    ['a comma after the last field', '{"a":1,}'],
    ['a list closed by a brace', '{"l":[1}'],
    ['a field closed by a bracket', '{"a":1]'],
    ['a brace inside a row closed by a bracket', '{"l":[{"a":1]]}'],
    ['two values for one key', '{"a":1 2}'],
    ['a key without a colon', '{"a" 1}'],
    ['a key that is not a string', '{a:1}'],
    ['a field without a value', '{"a":}'],
    ['text after the answer', '{"a":[1]} x'],
    ['a second answer after the first', '{"a":1}{}'],
    ['an unknown word', '{"a":nope}'],
    ['a bad escape', '{"a":"\\x"}'],
    ['a malformed answer that is not an object', '[1,]'],
  ])('refuses %s', (_, text) => {
    expect(() => JSON.parse(text)).toThrow()
    for (const pieces of cuts(text)) {
      expect(() => read(pieces)).toThrow('Jawaban aplikasi tidak terbaca')
    }
  })

  it.each([
    ['inside a row', '{"l":[{"a":1},{"a"'],
    ['inside a string', '{"a":"teks'],
    ['inside a number at the end', '{"a":12'],
    ['inside a key', '{"a":1,"b'],
    ['before the closing brace', '{"a":[1]'],
  ])('tells an answer cut off %s from a malformed one', (_, text) => {
    const reader = answerReader()
    reader.push(text)
    expect(() => reader.end()).toThrow('Jawaban aplikasi terputus sebelum lengkap')
    expect(reader.complete).toBe(false)
  })
})
