// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest'
import { deferred } from '@/testing/deferred'
import { useRecording } from './recorded'

// The commands that record money or stock: payments and their cancelling,
// returns, stock adjustments and counts, expenses, purchases, sales and their
// voids, reward exchanges.
const RECORDING = [
  'db_bayar_tagihan',
  'db_batal_bayar_tagihan',
  'db_create_retur',
  'db_batal_retur',
  'db_adjust_stok',
  'db_stok_opname',
  'db_create_biaya',
  'db_update_biaya',
  'db_void_biaya',
  'db_insert_pembelian',
  'db_update_pembelian',
  'db_void_pembelian',
  'db_void_penjualan',
  'db_tukar_point_hadiah',
  'db_checkout',
  'db_update_penjualan',
]

// The components that record through a component of their own which saves
// by the rule: the void dialog and the row dialog.
const RECORDING_HOMES = ['/src/components/VoidDialog.vue', '/src/components/rowDialog.js']
const DRAWS_A_HOME = /<VoidDialog\b|\buseRowDialog\(/

// A module that hands a recording command on to the dialogs calling it: the
// counter's points hand on the reward exchange.
const HANDED_ON = { '/src/cashier/usePoint.js': 'eksekusiTukarHadiah' }

// The counter posts its sale from its cart, which the sale empties as it is
// recorded: a second Enter or click finds nothing to sell.
const THE_COUNTER = ['/src/cashier/kasir.js', '/src/cashier/KasirScreen.vue']

const sources = import.meta.glob(['/src/**/*.vue', '/src/**/*.js', '!/src/**/*.test.js', '!/src/testing/**'], {
  query: '?raw',
  import: 'default',
  eager: true,
})

// The service functions that send a recording command: name -> command.
function recordingFunctions() {
  const found = new Map()
  for (const [path, text] of Object.entries(sources)) {
    if (!/^\/src\/[^/]+\/[a-zA-Z]+Service\.js$/.test(path)) continue
    for (const part of text.split(/\n(?=export )/)) {
      const name = /^export (?:const|async function|function) (\w+)/.exec(part)?.[1]
      const command = /invoke\(\s*['"`](\w+)['"`]/.exec(part)?.[1]
      if (name && RECORDING.includes(command)) found.set(name, command)
    }
  }
  return found
}

// The names a source imports from a service module.
const serviceImports = text =>
  [...text.matchAll(/import\s*\{([^}]*)\}\s*from\s*'[^']*Service'/g)].flatMap(m =>
    m[1].split(',').map(s => s.trim().split(/\s+as\s+/)[0]).filter(Boolean),
  )

describe('the dialogs that record money or stock', () => {
  it('each send their command through one service function', () => {
    expect([...new Set(recordingFunctions().values())].sort()).toEqual([...RECORDING].sort())
  })

  it('each save through the one recording rule', () => {
    const functions = recordingFunctions()
    const direct = Object.entries(sources).filter(([, text]) => serviceImports(text).some(name => functions.has(name)))
    const handedOn = Object.entries(sources).filter(([, text]) =>
      Object.values(HANDED_ON).some(name => new RegExp(`\\.${name}\\(`).test(text)),
    )
    expect(handedOn.length).toBeGreaterThan(0)
    const recorders = [...direct.filter(([path]) => !(path in HANDED_ON)), ...handedOn]
    const unruled = recorders
      .filter(([path]) => !THE_COUNTER.includes(path))
      .filter(([, text]) => !/\buseRecording\(/.test(text) && !DRAWS_A_HOME.test(text))
      .map(([path]) => path)
    expect(recorders.length).toBeGreaterThan(8)
    expect(unruled).toEqual([])
    for (const home of RECORDING_HOMES) expect(sources[home]).toMatch(/\buseRecording\(/)
  })
})

describe('a recording', () => {
  it('runs once at a time and never once its dialog has closed', async () => {
    let open = true
    const { busy, record } = useRecording(() => open)
    const held = deferred()
    let runs = 0
    const save = () => {
      runs += 1
      return held.promise
    }
    const first = record(save)
    expect(busy.value).toBe(true)
    await record(save)
    expect(runs).toBe(1)
    held.resolve()
    await first
    expect(busy.value).toBe(false)
    open = false
    await record(save)
    expect(runs).toBe(1)
  })

  it('is free again after a save that failed', async () => {
    const { busy, record } = useRecording(() => true)
    await expect(record(() => Promise.reject(new Error('database is locked')))).rejects.toThrow('database is locked')
    expect(busy.value).toBe(false)
    let runs = 0
    await record(async () => {
      runs += 1
    })
    expect(runs).toBe(1)
  })
})
