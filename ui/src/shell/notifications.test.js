import { describe, expect, it } from 'vitest'
import { createToast } from './notifications'

const settled = () => new Promise(resolve => setTimeout(resolve, 0))

describe('useToast', () => {
  it.each([
    ['success', 'Tersimpan', undefined, 'Tersimpan', 'success', 3500],
    ['info', 'Info', undefined, 'Info', 'info', 3500],
    ['warning', 'Awas', undefined, 'Awas', 'warning', 5000],
    ['warning', 'Awas', 8000, 'Awas', 'warning', 8000],
    ['error', new Error('Gagal'), undefined, 'Gagal', 'error', 6000],
    ['error', { message: 'Gagal' }, undefined, 'Gagal', 'error', 6000],
    ['error', {}, undefined, 'Terjadi kesalahan', 'error', 6000],
    ['error', { message: '' }, undefined, 'Terjadi kesalahan', 'error', 6000],
    ['error', undefined, undefined, 'Terjadi kesalahan', 'error', 6000],
    ['error', null, undefined, 'Terjadi kesalahan', 'error', 6000],
    ['error', '', undefined, '', 'error', 6000],
  ])('%s(%j, %j) shows %j in %s for %i ms', async (kind, message, time, text, color, timeout) => {
    const toast = createToast()
    toast[kind](message, time)
    await settled()
    expect(toast.state).toEqual({ show: true, text, color, timeout })
  })

  it('closes at once and reopens after the current microtask', async () => {
    const toast = createToast()
    toast.success('Satu')
    await settled()
    toast.error('Dua')
    expect(toast.state.show).toBe(false)
    await Promise.resolve()
    expect(toast.state.show).toBe(true)
    expect(toast.state.text).toBe('Dua')
  })

  it('shows only the second of two quick messages, with its full time', async () => {
    const toast = createToast()
    toast.warning('Satu', 9000)
    toast.success('Dua')
    await settled()
    expect(toast.state).toEqual({ show: true, text: 'Dua', color: 'success', timeout: 3500 })
  })
})
