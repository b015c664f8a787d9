// The options of the report charts, apart from the component that draws them.

// A y-axis label: thousands "rb", millions "jt", billions "M".
export function labelSumbuY(value) {
  const v = Number(value) || 0
  const a = Math.abs(v)
  if (a >= 1e9) return `${(v / 1e9).toFixed(1)} M`
  if (a >= 1e6) return `${(v / 1e6).toFixed(1)} jt`
  if (a >= 1e3) return `${Math.round(v / 1e3)} rb`
  return String(Math.round(v))
}

const X_LABEL_CHARS = 20

// An x-axis label cut to 20 characters with "…": a long product name,
// slanted under its bar, would otherwise run out of the chart's box. The
// tooltip shows it whole.
export function labelSumbuX(value) {
  const text = String(value ?? '')
  return text.length > X_LABEL_CHARS ? `${text.slice(0, X_LABEL_CHARS - 1).trimEnd()}…` : text
}

export function labelTooltip(value) {
  return `Rp ${Math.round(Number(value) || 0).toLocaleString('id-ID')}`
}

export function opsiChart({ type, categories, seriesCount, colors }) {
  const bar = type === 'bar'
  return {
    chart: { toolbar: { show: false }, fontFamily: 'inherit', animations: { enabled: false } },
    colors,
    stroke: bar ? { show: false } : { width: 3, curve: 'smooth' },
    plotOptions: { bar: { borderRadius: 4, columnWidth: '55%' } },
    dataLabels: { enabled: false },
    // Every bar keeps its name, slanted at any width; a line's many days may
    // leave some out where they would overlap.
    xaxis: { categories, labels: { rotate: -45, rotateAlways: bar, hideOverlappingLabels: !bar, formatter: labelSumbuX } },
    yaxis: { labels: { formatter: labelSumbuY } },
    tooltip: { x: { formatter: (value, { dataPointIndex } = {}) => categories[dataPointIndex] ?? value }, y: { formatter: labelTooltip } },
    legend: { show: seriesCount > 1, position: 'top' },
    grid: { borderColor: 'rgba(128,128,128,.15)' },
  }
}
