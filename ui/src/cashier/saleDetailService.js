// The full record of one posted sale, which the counter loads to edit it.
import { invoke } from '@/shell/bridge'

export const getPenjualanDetailFull = idPenjualan => invoke('db_get_penjualan_detail_full', { idPenjualan })
