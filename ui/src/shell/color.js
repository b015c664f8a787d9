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
