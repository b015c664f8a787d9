import { describe, expect, it } from 'vitest'
import { diagnosticsSaveOptions, diagnosticsSavedText, infoRows, schemaText } from './tentang'

const info = {
  nama: 'ORVEN POS Offline',
  versi: '0.10.5',
  schema_version: 10,
  schema_terbaru: 10,
  db_path: '/data/pos.db',
  logs_dir: '/state/logs',
  build: 'release',
}

describe('About screen texts', () => {
  it.each([
    [10, 'v10 (terbaru)'],
    [9, 'v9 (aplikasi mengenal v10)'],
  ])('schema version %i reads %j', (version, text) => {
    expect(schemaText({ schema_version: version, schema_terbaru: 10 })).toBe(text)
  })

  it('lists the six rows in order, none before the answer', () => {
    expect(infoRows(null)).toEqual([])
    expect(infoRows(info).map(r => r[0])).toEqual([
      'Aplikasi', 'Versi aplikasi', 'Versi skema database', 'Build', 'Lokasi database', 'Folder log',
    ])
  })

  it('proposes the UTC date in the archive name', () => {
    // 02:30 on 14 June in Jakarta is still 13 June in UTC.
    const opts = diagnosticsSaveOptions(new Date('2026-06-13T19:30:00Z'))
    expect(opts).toEqual({
      title: 'Simpan log diagnostik',
      defaultPath: 'diagnostik-orven-pos-2026-06-13.zip',
      filters: [{ name: 'ZIP', extensions: ['zip'] }],
    })
  })

  it('names the log count and path when saved', () => {
    expect(diagnosticsSavedText(3, '/tmp/d.zip')).toBe('Diagnostik disimpan (3 file log): /tmp/d.zip')
  })
})
