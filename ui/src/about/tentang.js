// What the About screen shows and proposes, apart from the screen itself.

export const APP_PRODUCT_NAME = 'ORVEN POS Offline'

export function schemaText(info) {
  const tail = info.schema_version === info.schema_terbaru ? ' (terbaru)' : ` (aplikasi mengenal v${info.schema_terbaru})`
  return `v${info.schema_version}${tail}`
}

// The label and value rows of the information table.
export function infoRows(info) {
  if (!info) return []
  return [
    ['Aplikasi', APP_PRODUCT_NAME],
    ['Versi aplikasi', info.versi],
    ['Versi skema database', schemaText(info)],
    ['Build', info.build],
    ['Lokasi database', info.db_path],
    ['Folder log', info.logs_dir],
  ]
}

// The save dialog's options; the proposed name carries today's UTC date.
export function diagnosticsSaveOptions(now = new Date()) {
  return {
    title: 'Simpan log diagnostik',
    defaultPath: `diagnostik-orven-pos-${now.toISOString().slice(0, 10)}.zip`,
    filters: [{ name: 'ZIP', extensions: ['zip'] }],
  }
}

export const diagnosticsSavedText = (count, path) => `Diagnostik disimpan (${count} file log): ${path}`
