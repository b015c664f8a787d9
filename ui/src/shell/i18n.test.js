import { expect, it } from 'vitest'
import { createAppI18n } from './i18n'

// The page's policy refuses eval, so a message must never be compiled into code.
it('looks titles up without evaluating generated code', () => {
  const { t } = createAppI18n().global
  const realFunction = globalThis.Function
  globalThis.Function = function () {
    throw new EvalError('eval refused')
  }
  try {
    expect(t('Transaksi')).toBe('Transaction')
    expect(t('Kasir')).toBe('Kasir')
    expect(t('Daftar Penjualan')).toBe('Daftar Penjualan')
  } finally {
    globalThis.Function = realFunction
  }
})
