// "#7367F0" -> "115,103,240"; the short form doubles each digit. Null for
// anything that is not three or six hexadecimal digits.
export function hexToRgb(hex) {
  if (typeof hex !== 'string') return null
  const m = /^#?([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(hex)
  if (!m) return null
  let digits = m[1]
  if (digits.length === 3) digits = [...digits].map(d => d + d).join('')
  return [0, 2, 4].map(i => parseInt(digits.slice(i, i + 2), 16)).join(',')
}

const channels = hex => hexToRgb(hex).split(',').map(Number)
const toHex = rgb => `#${rgb.map(c => Math.round(c).toString(16).padStart(2, '0')).join('').toUpperCase()}`
const mix = (top, under, share) => top.map((c, i) => c * share + under[i] * (1 - share))

function luminance(rgb) {
  const [r, g, b] = rgb.map(c => ((c /= 255) <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4))
  return 0.2126 * r + 0.7152 * g + 0.0722 * b
}

// The contrast ratio of two colours given as hexadecimal text (1 to 21).
export function contrastRatio(a, b) {
  const [hi, lo] = [luminance(channels(a)), luminance(channels(b))].sort((x, y) => y - x)
  return (hi + 0.05) / (lo + 0.05)
}

const BLACK = [0, 0, 0]
const WHITE = [255, 255, 255]

// The first of `color` mixed towards `towards` in twentieths that `reads`,
// or `towards` itself.
function nearestShade(color, towards, reads) {
  const base = channels(color)
  for (let step = 0; step <= 20; step++) {
    const shade = toHex(mix(towards, base, step / 20))
    if (reads(shade)) return shade
  }
  return toHex(towards)
}

// The shade of `color` nearest to it that reads at `ratio` or better as text
// over its own tint (`tint` of it laid over `ground`), as a tonal button or
// alert draws it: deeper towards black on a light ground, brighter towards
// white on a dark one. Answers hexadecimal text.
export function readableShade(color, ground, { tint = 0.16, ratio = 4.6 } = {}) {
  const under = channels(ground)
  const towards = luminance(under) > 0.18 ? BLACK : WHITE
  return nearestShade(color, towards, shade => contrastRatio(shade, toHex(mix(channels(shade), under, tint))) >= ratio)
}

// The shade of `color` nearest to it behind which `text` reads at `ratio`:
// deeper under light text, paler under dark text.
export function shadeBehind(color, text, ratio = 4.6) {
  const towards = luminance(channels(text)) > 0.18 ? BLACK : WHITE
  return nearestShade(color, towards, shade => contrastRatio(text, shade) >= ratio)
}

// How a button filled with `color` draws: white text on it, or else
// `darkText` when that reads on it, or else white on its nearest deeper shade
// that reads, so a fill stays as near the colour as it can. Answers
// { fill, text } in hexadecimal text.
export function readableFill(color, darkText, ratio = 4.6) {
  const text = ['#FFFFFF', darkText].find(t => contrastRatio(t, color) >= ratio)
  return text ? { fill: color, text } : { fill: shadeBehind(color, '#FFFFFF', ratio), text: '#FFFFFF' }
}
