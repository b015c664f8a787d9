// The FIFO screen's report asked as soon as the screen is being opened, with
// the filter it opens with, while its code loads and its parts are set up:
// the report takes the longest of any screen, and the screen's own first
// call takes this answer.
import { getLaporanFifoAhead } from './laporanService'
import { filterAwal, pesanTanggalFilter } from './useLaporanFilter'

// The name the screen's filter is saved under.
export const HPP_FIFO_FILTER = 'hpp-fifo'

export function askHppFifoAhead() {
  const f = filterAwal(HPP_FIFO_FILTER)
  if (pesanTanggalFilter(f) === '') getLaporanFifoAhead(f.dateStart, f.dateEnd)
}
