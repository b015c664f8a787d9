// The dashboard's page state and the rules its cards share: the figures of the
// last reply, the month they are for, and the number forms of the cards.
import { shallowRef } from 'vue'
import { hexToRgb } from '@/shell/color'
import { useAuth } from '@/shell/session'
import { formatAngka, formatRupiah } from '@/utils/format'
import { getDashboard } from '../laporanService'

export { formatAngka, formatRupiah }

// Shared by every card while the page code is loaded.
export const dashboardStats = shallowRef(null)
export const activeMonth = shallowRef(null)

// Asks for the figures of a month (null: the current one). A failure keeps
// the previous figures on screen and is only written to the console.
export async function loadDashboard(month = null) {
  const { userName } = useAuth()
  try {
    const stats = await getDashboard(userName.value ?? '', month)
    dashboardStats.value = stats
    activeMonth.value = stats?.active_month ?? null
  } catch (e) {
    console.error('❌ get_dashboard error:', e)
  }
}

const num = value => {
  const n = Number(value)
  return value === null || value === undefined || !Number.isFinite(n) ? 0 : n
}

const KUANTITAS = new Intl.NumberFormat('id-ID', { maximumFractionDigits: 2 })

// A quantity sold: grouped, at most two decimals.
export const formatKuantitas = value => KUANTITAS.format(num(value))

// The charts' short axis form, on the absolute value: "1,5 M", "2,3 jt",
// "250 rb". The seven-day chart has no "M" step.
export function sumbuPendek(value, { milyar = true } = {}) {
  const a = Math.abs(num(value))
  const satu = (n, per, satuan) => `${String(Math.round(n / per) / 10).replace('.', ',')} ${satuan}`
  if (milyar && a >= 1e9) return satu(a, 1e8, 'M')
  if (a >= 1e6) return satu(a, 1e5, 'jt')
  if (a >= 1e3) return `${Math.round(a / 1e3)} rb`
  return String(Math.round(a))
}

// A trend line: arrow and colour by the sign of its figure; reversed, a rise
// is bad (expenses).
export function trend(figure, { reversed = false, text } = {}) {
  const n = num(figure)
  const good = reversed ? n <= 0 : n >= 0
  return {
    icon: n >= 0 ? 'tabler-trending-up' : 'tabler-trending-down',
    color: good ? 'success' : 'error',
    text: text ? text(n) : `${n >= 0 ? '+' : ''}${n}%`,
  }
}

// The expense difference in rupiah with its sign: a percentage of a week
// without expenses means nothing.
export const selisihRupiah = n => `${n >= 0 ? '+' : '-'}${formatRupiah(Math.abs(n))}`

// The minimum stock as saved: a whole number, never below 0; empty or
// non-numeric text counts as 0.
export function stokMinimumNilai(value) {
  const n = Number(String(value ?? '').trim() === '' ? 0 : value)
  if (!Number.isFinite(n)) return 0
  return Math.max(0, Math.round(n))
}

const pad = n => String(n).padStart(2, '0')
const HARI = new Intl.DateTimeFormat('id-ID', { weekday: 'short' })

// The seven local dates from six days ago to today, each with its short
// weekday name.
export function tujuhHari(now = new Date()) {
  const out = []
  for (let back = 6; back >= 0; back--) {
    const d = new Date(now.getFullYear(), now.getMonth(), now.getDate() - back)
    out.push({ tanggal: `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`, label: HARI.format(d) })
  }
  return out
}

// The months of the selector: only those of the browser's current year.
export const bulanTahunIni = (months, now = new Date()) =>
  (months ?? []).filter(m => String(m.value ?? '').startsWith(String(now.getFullYear())))

// The five best sellers shown, each with its bar length against the largest
// (at least 1, so quantities of 0 give empty bars).
export function terlaris(products) {
  const five = (products ?? []).slice(0, 5)
  const max = Math.max(1, ...five.map(p => num(p.total_terjual)))
  return five.map(p => ({ ...p, persen: (num(p.total_terjual) / max) * 100 }))
}

// The area charts' common options.
export function opsiArea({ categories, colors, border, label, opacity, legend }) {
  return {
    chart: { parentHeightOffset: 0, toolbar: { show: false }, zoom: { enabled: false }, fontFamily: 'Public Sans' },
    colors,
    stroke: { curve: 'smooth', width: 3 },
    fill: {
      type: 'gradient',
      gradient: { shadeIntensity: 1, opacityFrom: opacity, opacityTo: 0.02, stops: [0, 95, 100] },
    },
    dataLabels: { enabled: false },
    markers: { size: 4, strokeColors: '#fff', strokeWidth: 2, hover: { size: 6 } },
    grid: { borderColor: border, strokeDashArray: 4, padding: { top: -4 } },
    xaxis: {
      categories,
      axisBorder: { show: false },
      axisTicks: { show: false },
      labels: { style: { colors: label, fontSize: '12px' } },
    },
    yaxis: {
      min: 0,
      tickAmount: 4,
      forceNiceScale: true,
      labels: { style: { colors: label, fontSize: '12px' }, formatter: v => sumbuPendek(v, { milyar: legend }) },
    },
    tooltip: { shared: legend, y: { formatter: v => formatRupiah(v) } },
    legend: legend
      ? { show: true, position: 'top', horizontalAlign: 'left', markers: { shape: 'circle' }, labels: { colors: label } }
      : { show: false },
  }
}

// The charts' colours from the theme: grid lines in its border colour, axis
// labels in its on-surface colour at the disabled opacity.
export function warnaChart(current) {
  const c = current.colors ?? {}
  const v = current.variables ?? {}
  const rgba = (hex, opacity) => `rgba(${hexToRgb(hex) ?? '0,0,0'},${opacity})`
  return {
    primary: c.primary,
    warning: c.warning,
    border: rgba(v['border-color'], v['border-opacity'] ?? 0.12),
    label: rgba(c['on-surface'], v['disabled-opacity'] ?? 0.42),
  }
}
