// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest'
import { copyKey, fillPrintPage } from './recoveryKeyPrint'
import { useToast } from '@/shell/notifications'

describe('recovery key copy and print', () => {
  it('falls back to the copy command when the clipboard refuses, leaving no text area', async () => {
    document.execCommand = vi.fn(() => true)
    const clipboard = { writeText: vi.fn(async () => Promise.reject(new Error('denied'))) }
    await copyKey('ABCD-EFGH', document, clipboard)
    expect(document.execCommand).toHaveBeenCalledWith('copy')
    expect(document.querySelector('textarea')).toBeNull()
    expect(useToast().state.text).toBe('Recovery key disalin')
  })

  it('writes the key into the print page as text', () => {
    const page = document.implementation.createHTMLDocument('')
    fillPrintPage(page, '<b>X</b>-KEY', '13/12/2026, 09.00.00')
    expect(page.title).toBe('Recovery Key')
    expect(page.querySelector('.key').textContent).toBe('<b>X</b>-KEY')
    expect(page.querySelector('.key b')).toBeNull()
    expect(page.body.textContent).toContain('ORVEN POS Offline — Recovery Key')
    expect(page.body.textContent).toContain('Simpan di tempat aman dan jangan dibagikan. Kode ini hanya berlaku satu kali pakai.')
    expect(page.body.textContent).toContain('Dicetak: 13/12/2026, 09.00.00')
  })
})
