// Printing through the browser's print dialog: the document is placed in the
// current page for the print and removed afterwards.
import { dokumenCetak, dokumenKalibrasi } from './html'

export const MAKS_LABEL_DIALOG = 10000
export const PESAN_TANPA_LABEL = 'Tambahkan produk dengan jumlah lebih dari 0 dulu.'

const TUNDA_CETAK_MS = 60
const BATAS_CETAK_MS = 180000

const GAYA_CETAK =
  '#lb-print-root{display:none}\n' +
  '@media print{html,body{display:block!important;position:static!important;margin:0!important;' +
  'padding:0!important;transform:none!important;zoom:1!important;width:auto!important;height:auto!important;' +
  'overflow:visible!important;background:#fff!important}' +
  'body>*:not(#lb-print-root){display:none!important}#lb-print-root{display:block!important}}'

export function cetakDokumen(html) {
  if (!html) throw new Error('Tidak ada dokumen')
  const doc = new DOMParser().parseFromString(html, 'text/html')
  const style = document.createElement('style')
  style.setAttribute('data-label-cetak', '')
  style.textContent = `${[...doc.querySelectorAll('style')].map((s) => s.textContent).join('\n')}\n${GAYA_CETAK}`
  const root = document.createElement('div')
  root.id = 'lb-print-root'
  root.innerHTML = doc.body.innerHTML
  document.head.appendChild(style)
  document.body.appendChild(root)
  let timer = null
  const bersihkan = () => {
    window.removeEventListener('afterprint', bersihkan)
    clearTimeout(timer)
    style.remove()
    root.remove()
  }
  window.addEventListener('afterprint', bersihkan)
  timer = setTimeout(bersihkan, BATAS_CETAK_MS)
  setTimeout(() => {
    window.focus()
    window.print()
  }, TUNDA_CETAK_MS)
}

// The labels (already repeated by quantity) through the print dialog.
export function cetakLabelDialog(kertas, elemen, labels, mulai) {
  if (!labels.length) throw new Error(PESAN_TANPA_LABEL)
  if (labels.length > MAKS_LABEL_DIALOG) throw new Error('Maksimal 10.000 label sekali cetak.')
  cetakDokumen(dokumenCetak(kertas, elemen, labels, mulai))
}

export const cetakKalibrasi = (kertas) => cetakDokumen(dokumenKalibrasi(kertas))
