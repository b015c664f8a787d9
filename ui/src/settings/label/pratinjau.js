// The preview's scale: the page fits the container's width (less its
// padding), between 0.3 and 2.4 times, in a box at most 520 px high.
const PX_PER_MM = 96 / 25.4
const PADDING_PX = 24
const MAKS_TINGGI_KOTAK = 520

export function skalaPratinjau(ukuran, lebarWadah) {
  const lebarPx = Math.max(1, ukuran.lebar * PX_PER_MM)
  const skala = Math.min(2.4, Math.max(0.3, (lebarWadah - PADDING_PX) / lebarPx))
  return { skala, tinggiKotak: Math.min(MAKS_TINGGI_KOTAK, ukuran.tinggi * PX_PER_MM * skala + 26) }
}
