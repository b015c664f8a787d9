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

// The shade of `color` nearest to it that reads at `ratio` or better as text
// over its own tint (`tint` of it laid over `ground`), as a tonal button or
// alert draws it: deeper towards black on a light ground, brighter towards
// white on a dark one. Answers hexadecimal text.
export function readableShade(color, ground, { tint = 0.16, ratio = 4.6 } = {}) {
  const base = channels(color)
  const under = channels(ground)
  const towards = luminance(under) > 0.18 ? [0, 0, 0] : [255, 255, 255]
  for (let step = 0; step <= 20; step++) {
    const shade = mix(towards, base, step / 20)
    if (contrastRatio(toHex(shade), toHex(mix(shade, under, tint))) >= ratio) return toHex(shade)
  }
  return toHex(towards)
}
