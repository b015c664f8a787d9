// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest'
import { mountWithVuetify } from '@/testing/mountWithVuetify'
import { formatRupiah } from '@/utils/format'
import LaporanKpiCards from './LaporanKpiCards.vue'

let wrapper
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

const cards = () => [...document.querySelectorAll('[data-test="kpi-card"]')]

describe('figure cards', () => {
  it('shows each value formatted, with a comparison or the hint', () => {
    wrapper = mountWithVuetify(LaporanKpiCards, {
      props: {
        items: [
          { label: 'Penjualan', value: 150_000, format: formatRupiah, color: 'primary', pembanding: 100_000 },
          { label: 'Biaya', value: 80_000, format: formatRupiah, pembanding: 100_000, inversi: true },
          { label: 'Tetap', value: 5, pembanding: 5 },
          { label: 'Transaksi', value: 12, hint: 'tanpa pembanding' },
        ],
      },
    })
    const [sales, costs, same, count] = cards()
    expect(sales.textContent).toContain('Rp 150.000')
    expect(sales.textContent).toContain('Rp 50.000 (50%) vs periode lalu')
    expect(sales.querySelector('.text-success')).not.toBeNull()
    expect(sales.querySelector('[data-test="kpi-value"]').classList).toContain('text-primary')
    // A fall is good news where the item says so.
    expect(costs.textContent).toContain('Rp 20.000 (20%) vs periode lalu')
    expect(costs.querySelector('.text-success')).not.toBeNull()
    expect(same.querySelector('.text-secondary').textContent).toContain('0 (0%) vs periode lalu')
    expect(count.textContent).toContain('12')
    expect(count.textContent).toContain('tanpa pembanding')
  })
})
