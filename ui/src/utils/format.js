// Whole numbers in the Indonesian format: "." between groups of three.

// Anything that does not convert to a number counts as 0; halves round upward.
export function formatAngka(value) {
  let n = Number(value)
  if (value === null || value === undefined || !Number.isFinite(n)) n = 0
  n = Math.round(n)
  if (n === 0) return '0' // also for -0 of a small negative value
  const digits = Math.abs(n).toLocaleString('en-US', { useGrouping: false, maximumFractionDigits: 0 })
  const grouped = digits.replace(/\B(?=(\d{3})+(?!\d))/g, '.')
  return n < 0 ? `-${grouped}` : grouped
}

export function formatRupiah(value) {
  return `Rp ${formatAngka(value)}`
}
