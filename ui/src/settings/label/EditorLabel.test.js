// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest'
import { EditorLabel } from './EditorLabel'

const KERTAS = { mode: 'rol', label_w: 40, label_h: 30 }
const TEKS = { tipe: 'teks', isi: '{nama}', x: 2, y: 2, w: 20, h: 5 }

function buat(elemen = [TEKS]) {
  const host = document.createElement('div')
  document.body.appendChild(host)
  const onChange = vi.fn()
  const editor = new EditorLabel(host, { onChange })
  editor.setState({ kertas: KERTAS, elemen, contoh: { nama: 'Kopi' } })
  return { host, editor, onChange }
}

const pointer = (type, target, x, y) =>
  target.dispatchEvent(new MouseEvent(type, { bubbles: true, clientX: x, clientY: y }))
const tombol = (host, text) => [...host.querySelectorAll('button')].find((b) => b.textContent === text)

afterEach(() => {
  document.body.replaceChildren()
})

describe('the layout editor', () => {
  it('installs its style sheet once and draws the label at its zoom', () => {
    const { host } = buat()
    buat()
    expect(document.head.querySelectorAll('style[data-label-editor]')).toHaveLength(1)
    const kanvas = host.querySelector('[data-test="editor-kanvas"]')
    // 560 / 40 = 14 px a millimetre.
    expect(kanvas.style.width).toBe('560px')
    expect(host.querySelector('.le-el').textContent).toBe('Kopi')
    expect(host.querySelector('[data-test="editor-panel"]').textContent).toContain('Pilih sebuah elemen di kanvas')
  })

  it('moves an element by dragging, reporting once on release', () => {
    const { host, editor, onChange } = buat()
    pointer('pointerdown', host.querySelector('.le-el'), 100, 100)
    pointer('pointermove', window, 100 + 14 * 3, 100 + 14 * 1)
    expect(onChange).not.toHaveBeenCalled()
    pointer('pointerup', window, 0, 0)
    expect(onChange).toHaveBeenCalledTimes(1)
    expect(onChange.mock.calls[0][0]).toMatchObject([{ x: 5, y: 3, w: 20, h: 5 }])
    expect(editor.getElemen()).toMatchObject([{ x: 5, y: 3 }])
  })

  it('resizes from the handle and moves with the arrow keys', () => {
    const { host, editor } = buat()
    pointer('pointerdown', host.querySelector('.le-el'), 0, 0)
    pointer('pointerup', window, 0, 0)
    pointer('pointerdown', host.querySelector('[data-handle]'), 0, 0)
    pointer('pointermove', window, 14 * 4, -14 * 2)
    pointer('pointerup', window, 0, 0)
    expect(editor.getElemen()).toMatchObject([{ w: 24, h: 3 }])
    const kanvas = host.querySelector('[data-test="editor-kanvas"]')
    kanvas.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', shiftKey: true, bubbles: true }))
    expect(editor.getElemen()).toMatchObject([{ x: 4 }])
    kanvas.dispatchEvent(new KeyboardEvent('keydown', { key: 'Delete', bubbles: true }))
    expect(editor.getElemen()).toEqual([])
  })

  it('adds, copies and centres from the toolbar', () => {
    const { host, editor, onChange } = buat([])
    tombol(host, '+ Garis').click()
    tombol(host, 'Gandakan').click()
    tombol(host, 'Tengahkan').click()
    expect(editor.getElemen()).toMatchObject([
      { tipe: 'garis', x: 2, y: 2, w: 36, h: 0.3 },
      { tipe: 'garis', x: 2, y: 4, w: 36 },
    ])
    expect(onChange).toHaveBeenCalledTimes(3)
  })

  it('stops listening and empties its host when destroyed', () => {
    const { host, editor, onChange } = buat()
    pointer('pointerdown', host.querySelector('.le-el'), 0, 0)
    editor.hancurkan()
    pointer('pointermove', window, 200, 200)
    pointer('pointerup', window, 0, 0)
    expect(onChange).not.toHaveBeenCalled()
    expect(host.childNodes).toHaveLength(0)
  })
})
