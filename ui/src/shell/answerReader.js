// An answer read as its text arrives: an object's fields are kept as each one
// ends, and the rows of a field that is a list as each batch of them ends, so
// the first rows of a 66 MB answer are there long before its last byte. The
// reader only finds where each value ends (outside strings, at its own
// depth); the engine's own JSON.parse reads every value, so what it keeps is
// what JSON.parse of the whole text gives. An answer that is not an object is
// read whole at its end.

const QUOTE = 0x22
const BACKSLASH = 0x5c
const COMMA = 0x2c
const COLON = 0x3a
const OPEN_OBJECT = 0x7b
const CLOSE_OBJECT = 0x7d
const OPEN_LIST = 0x5b
const CLOSE_LIST = 0x5d

const isSpace = c => c === 0x20 || c === 0x0a || c === 0x0d || c === 0x09

const malformed = () => new SyntaxError('Jawaban aplikasi tidak terbaca')
const cutShort = () => new SyntaxError('Jawaban aplikasi terputus sebelum lengkap')

// A field set as JSON.parse sets it: an own field, "__proto__" too, in the
// place of its first appearance.
function setField(object, key, value) {
  Object.defineProperty(object, key, { value, writable: true, enumerable: true, configurable: true })
}

// Pushes one at a time: a spread of a large batch overflows the call stack.
function pushAll(list, rows) {
  for (let k = 0; k < rows.length; k++) list.push(rows[k])
}

// Reads text pushed in pieces of any size. `value` is the answer as read so
// far (the same object all along), `complete` tells it is whole; push and
// end throw a SyntaxError on a malformed or cut-off answer.
export function answerReader() {
  let text = ''
  // Where reading goes on in `text`, and where the value being read began.
  let at = 0
  let from = 0
  // 'start', 'whole', 'key', 'colon', 'value', 'field', 'list', 'next', 'done'
  let step = 'start'
  let fields = 0
  let key = ''
  let list = null
  let commas = 0
  // Inside the value being read: its depth, and whether in a string and after its backslash.
  let depth = 0
  let inString = false
  let escaped = false
  const reader = { value: undefined, complete: false, push, end }

  function skipSpace() {
    while (at < text.length && isSpace(text.charCodeAt(at))) at++
    return at < text.length
  }

  // Scans on until the first comma or closing bracket outside the value's
  // own strings and brackets: its place, or -1 when the text ends first.
  // With `lastComma`, passes the commas by and answers the closing bracket's
  // place, keeping the last comma's place in `lastComma.at`.
  function scan(lastComma) {
    for (; at < text.length; at++) {
      const c = text.charCodeAt(at)
      if (inString) {
        if (escaped) escaped = false
        else if (c === BACKSLASH) escaped = true
        else if (c === QUOTE) inString = false
      } else if (c === QUOTE) inString = true
      else if (c === OPEN_OBJECT || c === OPEN_LIST) depth++
      else if (c === CLOSE_OBJECT || c === CLOSE_LIST) {
        if (depth === 0) return at
        depth--
      } else if (c === COMMA && depth === 0) {
        if (!lastComma) return at
        lastComma.at = at
      }
    }
    return -1
  }

  // The place of the quote that closes a string whose text starts at `i`, or -1.
  function closingQuote(i) {
    for (; i < text.length; i++) {
      const c = text.charCodeAt(i)
      if (c === BACKSLASH) i++
      else if (c === QUOTE) return i
    }
    return -1
  }

  function parseRows(slice, closing) {
    const rows = JSON.parse(`[${slice}]`)
    // An empty place between commas, or after the last one, which the
    // brackets around the slice would hide.
    if (rows.length === 0 && (commas > 0 || !closing)) throw malformed()
    pushAll(list, rows)
  }

  function readList() {
    const lastComma = { at: -1 }
    const close = scan(lastComma)
    if (lastComma.at >= 0) {
      parseRows(text.slice(from, lastComma.at), false)
      commas++
      from = lastComma.at + 1
    }
    if (close < 0) return false
    if (text.charCodeAt(close) !== CLOSE_LIST) throw malformed()
    parseRows(text.slice(from, close), true)
    at = close + 1
    step = 'next'
    return true
  }

  function readField() {
    const end = scan(null)
    if (end < 0) return false
    if (text.charCodeAt(end) === CLOSE_LIST) throw malformed()
    setField(reader.value, key, JSON.parse(text.slice(from, end)))
    at = end
    step = 'next'
    return true
  }

  // One step of the object's frame; false when it needs more text.
  function advance() {
    if (step === 'list') return readList()
    if (step === 'field') return readField()
    if (!skipSpace()) return false
    const c = text.charCodeAt(at)
    if (step === 'start') {
      if (c !== OPEN_OBJECT) {
        step = 'whole'
        return false
      }
      reader.value = {}
      at++
      step = 'key'
    } else if (step === 'key') {
      if (c === CLOSE_OBJECT && fields === 0) {
        at++
        step = 'done'
        return true
      }
      if (c !== QUOTE) throw malformed()
      const close = closingQuote(at + 1)
      // The key's closing quote is not there yet: it is read again with more text.
      if (close < 0) return false
      key = JSON.parse(text.slice(at, close + 1))
      fields++
      at = close + 1
      step = 'colon'
    } else if (step === 'colon') {
      if (c !== COLON) throw malformed()
      at++
      step = 'value'
    } else if (step === 'value') {
      depth = 0
      inString = false
      escaped = false
      if (c === OPEN_LIST) {
        list = []
        commas = 0
        setField(reader.value, key, list)
        at++
        from = at
        step = 'list'
      } else {
        from = at
        step = 'field'
      }
    } else if (step === 'next') {
      // After a comma a key must follow: 'key' takes "}" only before the first.
      if (c === COMMA) step = 'key'
      else if (c === CLOSE_OBJECT) step = 'done'
      else throw malformed()
      at++
    } else if (step === 'done') {
      throw malformed()
    }
    return true
  }

  // Any failure of the engine's parser is the answer's, told as one text.
  function readOn() {
    try {
      while (advance()) {
        // Each step moves on; a step that needs more text stops.
      }
    } catch {
      throw malformed()
    }
  }

  function push(piece) {
    text += piece
    if (step !== 'whole') readOn()
    // Before the answer's first character, and for an answer read whole, the text is kept.
    if (step === 'whole' || step === 'start') return
    // What is read is dropped, but for the value being read.
    const keep = step === 'list' || step === 'field' ? from : at
    text = text.slice(keep)
    at -= keep
    from -= keep
  }

  function end() {
    if (step === 'whole' || step === 'start') {
      try {
        reader.value = text === '' ? null : JSON.parse(text)
      } catch {
        throw malformed()
      }
    } else if (step !== 'done') {
      throw cutShort()
    }
    reader.complete = true
    text = ''
  }

  return reader
}
