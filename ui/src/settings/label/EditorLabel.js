// The drag-and-drop layout editor of a label design: a canvas of the label at
// a zoom, a toolbar and a property panel, built from plain DOM. What the
// pointer and keys do is in editorGerak.js; this class draws and reports.
import { moveFocus } from '@/shell/focus'
import { formatFigure, readFigure } from '@/utils/figure'
import { barcodeSvg } from './barcode'
import {
  duaDesimal,
  elemenBaru,
  gandakanElemen,
  mulaiTarik,
  sisipkanVariabel,
  tarik,
  teksEditor,
  tengahkanElemen,
  tombolEditor,
  zoomEditor,
} from './editorGerak'
import { DATA_CONTOH, VARIABEL } from './items'
import { isiTeks } from './html'
import { kertasBawaan, normalisasiElemen, normalisasiKertas } from './paper'

// The figures of a label's element: millimetres to two decimals, offsets below zero.
const ANGKA_LABEL = { fraction: 2, negative: true }

const CSS_EDITOR = [
  '.le-root{display:flex;flex-wrap:wrap;gap:16px;align-items:flex-start}',
  '.le-kiri{flex:1 1 360px;min-width:280px;display:flex;flex-direction:column;gap:8px}',
  '.le-panel{flex:1 1 260px;display:flex;flex-direction:column;gap:8px;font-size:13px}',
  '.le-toolbar{display:flex;flex-wrap:wrap;gap:6px}',
  '.le-toolbar button{border:1px solid #bbb;border-radius:4px;background:#fff;color:#222;padding:3px 10px;cursor:pointer;font:inherit;font-size:13px}',
  '.le-toolbar button:disabled{opacity:.45;cursor:default}',
  '.le-area{border:1px dashed #999;padding:16px;overflow:auto;background-color:#f3f3f3;' +
    'background-image:linear-gradient(45deg,#e4e4e4 25%,transparent 25%,transparent 75%,#e4e4e4 75%),' +
    'linear-gradient(45deg,#e4e4e4 25%,transparent 25%,transparent 75%,#e4e4e4 75%);' +
    'background-size:16px 16px;background-position:0 0,8px 8px}',
  '.le-kanvas{position:relative;background:#fff;box-shadow:0 1px 6px rgba(0,0,0,.3);outline:none;' +
    'font-family:Arial, Helvetica, sans-serif;color:#000;user-select:none;touch-action:none}',
  '.le-kanvas:focus-visible{box-shadow:0 0 0 2px #1e88e5}',
  '.le-el{position:absolute;box-sizing:border-box;outline:1px dashed #1e88e5;overflow:hidden;cursor:move;line-height:1.12}',
  '.le-el.le-pilih{outline:2px solid #1e88e5;overflow:visible}',
  '.le-handle{position:absolute;right:-5px;bottom:-5px;width:10px;height:10px;background:#1e88e5;cursor:nwse-resize}',
  '.le-bantuan{font-size:12px;color:#666}',
  '.le-panel label{display:flex;flex-direction:column;gap:2px}',
  '.le-panel .le-cek{flex-direction:row;align-items:center;gap:6px}',
  '.le-panel input,.le-panel select{border:1px solid #bbb;border-radius:4px;padding:3px 6px;font:inherit;background:#fff;color:#222}',
  '.le-baris{display:flex;gap:8px}.le-baris>label{flex:1}',
].join('\n')

const NAMA_TIPE = { teks: 'Teks', barcode: 'Barcode', garis: 'Garis', kotak: 'Kotak' }
const BANTUAN =
  'Tarik elemen untuk menggeser, tarik kotak biru di sudutnya untuk mengubah ukuran. ' +
  'Panah di keyboard menggeser halus (Shift = lebih jauh), Delete menghapus.'
const TANPA_PILIHAN = 'Pilih sebuah elemen di kanvas untuk mengatur isinya, atau tambahkan elemen baru.'

function pasangGayaEditor() {
  if (document.head.querySelector('style[data-label-editor]')) return
  const style = document.createElement('style')
  style.setAttribute('data-label-editor', '')
  style.textContent = CSS_EDITOR
  document.head.appendChild(style)
}

function el(tag, attrs = {}, ...anak) {
  const node = document.createElement(tag)
  for (const [k, v] of Object.entries(attrs)) {
    if (k === 'on') for (const [ev, fn] of Object.entries(v)) node.addEventListener(ev, fn)
    else if (k === 'text') node.textContent = v
    else if (v !== false && v != null) node.setAttribute(k, v === true ? '' : v)
  }
  node.append(...anak.filter(Boolean))
  return node
}

// The barcode's SVG as a node: parsed as XML, never as HTML.
function nodeSvg(teks) {
  const doc = new DOMParser().parseFromString(teks, 'image/svg+xml')
  const root = doc.documentElement
  return root?.localName === 'svg' ? document.importNode(root, true) : null
}

export class EditorLabel {
  constructor(host, { onChange } = {}) {
    pasangGayaEditor()
    this.host = host
    this.onChange = typeof onChange === 'function' ? onChange : () => {}
    this.kertas = kertasBawaan()
    this.elemen = []
    this.contoh = { ...DATA_CONTOH }
    this.pilih = -1
    this.zoom = 8
    this.drag = null
    this._gerak = (ev) => this.gerakPointer(ev)
    this._lepas = () => this.lepasPointer()
    window.addEventListener('pointermove', this._gerak)
    window.addEventListener('pointerup', this._lepas)
    this.bangun()
    this.gambar()
  }

  setState({ kertas, elemen, contoh } = {}) {
    this.kertas = normalisasiKertas(kertas)
    this.elemen = (Array.isArray(elemen) ? elemen : []).map(normalisasiElemen)
    this.contoh = contoh && typeof contoh === 'object' ? { ...contoh } : { ...DATA_CONTOH }
    if (this.pilih >= this.elemen.length) this.pilih = -1
    this.zoom = zoomEditor(this.kertas.label_w)
    this.gambar()
  }

  getElemen() {
    return this.elemen.map((e) => ({ ...e }))
  }

  hancurkan() {
    window.removeEventListener('pointermove', this._gerak)
    window.removeEventListener('pointerup', this._lepas)
    this.host.replaceChildren()
  }

  bangun() {
    const tombol = (text, fn, data) => el('button', { type: 'button', text, 'data-aksi': data, on: { click: fn } })
    this.tombolPilihan = [
      tombol('Gandakan', () => this.gandakan(), 'gandakan'),
      tombol('Tengahkan', () => this.tengahkan(), 'tengahkan'),
      tombol('Hapus', () => this.hapus(), 'hapus'),
    ]
    const toolbar = el(
      'div',
      { class: 'le-toolbar' },
      tombol('+ Teks', () => this.tambah('teks'), 'teks'),
      tombol('+ Barcode', () => this.tambah('barcode'), 'barcode'),
      tombol('+ Garis', () => this.tambah('garis'), 'garis'),
      tombol('+ Kotak', () => this.tambah('kotak'), 'kotak'),
      ...this.tombolPilihan,
    )
    this.kanvas = el('div', {
      class: 'le-kanvas',
      tabindex: '0',
      'data-test': 'editor-kanvas',
      on: { pointerdown: (ev) => this.tekan(ev), keydown: (ev) => this.tombol(ev) },
    })
    this.panel = el('div', { class: 'le-panel', 'data-test': 'editor-panel' })
    const kiri = el(
      'div',
      { class: 'le-kiri' },
      toolbar,
      el('div', { class: 'le-area' }, this.kanvas),
      el('div', { class: 'le-bantuan', text: BANTUAN }),
    )
    this.host.replaceChildren(el('div', { class: 'le-root' }, kiri, this.panel))
  }

  gambar() {
    this.gambarKanvas()
    this.gambarPanel()
  }

  gambarKanvas() {
    const z = this.zoom
    this.kanvas.style.width = `${this.kertas.label_w * z}px`
    this.kanvas.style.height = `${this.kertas.label_h * z}px`
    this.kanvas.replaceChildren(...this.elemen.map((e, i) => this.nodeElemen(e, i)))
    for (const b of this.tombolPilihan) b.disabled = this.pilih < 0
  }

  letakkan(node, e) {
    const z = this.zoom
    Object.assign(node.style, { left: `${e.x * z}px`, top: `${e.y * z}px`, width: `${e.w * z}px`, height: `${e.h * z}px` })
  }

  nodeElemen(e, i) {
    const z = this.zoom
    const node = el('div', { class: `le-el${i === this.pilih ? ' le-pilih' : ''}`, 'data-index': String(i) })
    this.letakkan(node, e)
    if (e.tipe === 'barcode') {
      const svg = barcodeSvg(isiTeks(e.isi, this.contoh), e.w, e.h, e.tampil_teks)
      const gambar = svg ? nodeSvg(svg) : null
      if (gambar) node.append(gambar)
      else node.textContent = `[barcode ${e.isi}]`
    } else if (e.tipe === 'garis') {
      node.style.background = '#000'
      node.style.minHeight = '1px'
      node.style.minWidth = '1px'
    } else if (e.tipe === 'kotak') {
      node.style.border = `${Math.max(1, 0.2 * z)}px solid #000`
    } else {
      Object.assign(node.style, {
        fontSize: `${e.font * 0.3528 * z}px`,
        fontWeight: e.tebal ? '700' : '400',
        fontStyle: e.miring ? 'italic' : 'normal',
        textDecoration: e.coret ? 'line-through' : 'none',
        textAlign: { tengah: 'center', kanan: 'right' }[e.rata] ?? 'left',
        whiteSpace: e.banyak_baris === false ? 'nowrap' : 'pre-line',
      })
      node.textContent = teksEditor(e.isi, this.contoh)
    }
    if (i === this.pilih) node.append(el('div', { class: 'le-handle', 'data-handle': '' }))
    return node
  }

  lapor() {
    this.onChange(this.getElemen())
  }

  // Replaces the selected element, redraws the canvas and reports.
  ubah(patch, { panel = false } = {}) {
    if (this.pilih < 0) return
    this.elemen[this.pilih] = normalisasiElemen({ ...this.elemen[this.pilih], ...patch })
    this.gambarKanvas()
    if (panel) this.gambarPanel()
    this.lapor()
  }

  tambah(tipe) {
    this.elemen.push(elemenBaru(tipe, this.kertas))
    this.pilih = this.elemen.length - 1
    this.gambar()
    this.lapor()
  }

  gandakan() {
    if (this.pilih < 0) return
    this.elemen.push(gandakanElemen(this.elemen[this.pilih]))
    this.pilih = this.elemen.length - 1
    this.gambar()
    this.lapor()
  }

  tengahkan() {
    if (this.pilih >= 0) this.ubah(tengahkanElemen(this.elemen[this.pilih], this.kertas), { panel: true })
  }

  hapus() {
    if (this.pilih < 0) return
    this.elemen.splice(this.pilih, 1)
    this.pilih = -1
    this.gambar()
    this.lapor()
  }

  tekan(ev) {
    const target = ev.target instanceof Element ? ev.target : null
    const node = target?.closest('.le-el')
    moveFocus(this.kanvas, { from: true })
    if (!node) {
      this.pilih = -1
      this.drag = null
      this.gambar()
      return
    }
    ev.preventDefault()
    this.pilih = Number(node.dataset.index)
    const mode = target.hasAttribute('data-handle') ? 'ubah' : 'geser'
    this.drag = mulaiTarik(this.elemen, this.pilih, mode, ev.clientX, ev.clientY)
    this.gambar()
  }

  gerakPointer(ev) {
    const d = this.drag
    if (!d) return
    const hasil = tarik(d, this.elemen[d.index], ev.clientX, ev.clientY, this.zoom, this.kertas)
    if (!hasil.berubah) return
    d.berubah = true
    this.elemen[d.index] = hasil.elemen
    const node = this.kanvas.querySelector(`.le-el[data-index="${d.index}"]`)
    if (node) this.letakkan(node, hasil.elemen)
  }

  lepasPointer() {
    const d = this.drag
    this.drag = null
    if (!d?.berubah) return
    this.gambar()
    this.lapor()
  }

  tombol(ev) {
    if (this.pilih < 0) return
    const hasil = tombolEditor(this.elemen[this.pilih], ev.key, ev.shiftKey, this.kertas)
    if (!hasil) return
    ev.preventDefault()
    if (hasil.hapus) this.hapus()
    else this.ubah(hasil.geser, { panel: true })
  }

  gambarPanel() {
    const e = this.elemen[this.pilih]
    if (!e) {
      this.panel.replaceChildren(el('div', { class: 'le-bantuan', text: TANPA_PILIHAN }))
      return
    }
    const angka = (label, field) =>
      el(
        'label',
        {},
        label,
        // Read as the page writes figures ("2,5"); a text that is no figure
        // stays as typed and says so, never read as another number.
        el('input', {
          type: 'text',
          value: formatFigure(duaDesimal(e[field]), ANGKA_LABEL),
          'data-field': field,
          on: {
            change: (ev) => {
              const read = readFigure(ev.target.value, ANGKA_LABEL)
              ev.target.setCustomValidity(read.error ?? '')
              ev.target.title = read.error ?? ''
              if (read.error === null && read.value !== null) this.ubah({ [field]: read.value }, { panel: true })
            },
          },
        }),
      )
    const cek = (label, field) =>
      el(
        'label',
        { class: 'le-cek' },
        el('input', {
          type: 'checkbox',
          checked: e[field] === true,
          'data-field': field,
          on: { change: (ev) => this.ubah({ [field]: ev.target.checked }) },
        }),
        label,
      )
    const isi = []
    if (e.tipe === 'teks' || e.tipe === 'barcode') {
      const input = el('input', {
        type: 'text',
        value: e.isi,
        'data-field': 'isi',
        on: { input: (ev) => this.ubah({ isi: ev.target.value }) },
      })
      const pilihan = el(
        'select',
        {
          'data-field': 'sisipkan',
          on: {
            change: (ev) => {
              if (!ev.target.value) return
              this.ubah({ isi: sisipkanVariabel(this.elemen[this.pilih].isi, ev.target.value) }, { panel: true })
            },
          },
        },
        el('option', { value: '', text: 'pilih variabel…' }),
        ...VARIABEL.map((v) => el('option', { value: v.kunci, text: v.label })),
      )
      isi.push(el('label', {}, 'Isi', input), el('label', {}, 'Sisipkan', pilihan))
    }
    const teks = []
    if (e.tipe === 'teks') {
      const rata = el(
        'select',
        { 'data-field': 'rata', on: { change: (ev) => this.ubah({ rata: ev.target.value }) } },
        ...['kiri', 'tengah', 'kanan'].map((r) => el('option', { value: r, text: r, selected: e.rata === r })),
      )
      teks.push(
        angka('Font (pt)', 'font'),
        cek('Tebal', 'tebal'),
        cek('Miring', 'miring'),
        cek('Dicoret', 'coret'),
        cek('Boleh 2 baris', 'banyak_baris'),
        el('label', {}, 'Rata', rata),
      )
    }
    this.panel.replaceChildren(
      el('div', {}, el('strong', { text: 'Jenis' }), ` ${NAMA_TIPE[e.tipe]}`),
      ...isi,
      el('div', { class: 'le-baris' }, angka('X (mm)', 'x'), angka('Y (mm)', 'y')),
      el('div', { class: 'le-baris' }, angka('Lebar', 'w'), angka('Tinggi', 'h')),
      ...teks,
      ...(e.tipe === 'barcode' ? [cek('Tampil angka', 'tampil_teks')] : []),
    )
  }
}
