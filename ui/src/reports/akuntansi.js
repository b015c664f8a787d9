// What the accounting screen computes from the statements it is sent.

export const JURNAL_PAGE_SIZE = 100
// The ledger's rows asked at once: a few screens of its list.
export const BUKU_PAGE_SIZE = 100

export const TABS_AKUNTANSI = Object.freeze([
  { value: 'jurnal', title: 'Jurnal Umum' },
  { value: 'buku', title: 'Buku Besar' },
  { value: 'saldo', title: 'Neraca Saldo' },
  { value: 'labarugi', title: 'Laba Rugi' },
  { value: 'neraca', title: 'Neraca' },
])

// The trial balance as shown: only accounts that moved, each with its net on
// the larger side, and the two column totals summed here.
export function neracaSaldoTampil(rows) {
  const baris = []
  let totalDebit = 0
  let totalKredit = 0
  for (const r of rows ?? []) {
    if (r.debit === 0 && r.kredit === 0) continue
    const debit = r.debit > r.kredit ? r.debit - r.kredit : 0
    const kredit = r.kredit > r.debit ? r.kredit - r.debit : 0
    totalDebit += debit
    totalKredit += kredit
    baris.push({ kode: r.kode, nama: r.nama, debit, kredit })
  }
  return { baris, totalDebit, totalKredit }
}

// A revenue line: the contra-revenue account reduces the revenue.
export const jumlahPendapatan = akun => (akun.kode === '4200' ? -akun.saldo : akun.saldo)

// Expense accounts without a balance are left out.
export const bebanTampil = beban => (beban ?? []).filter(b => b.saldo !== 0)
