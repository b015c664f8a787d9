// Copying and printing a new recovery key. The key is put into the page as
// text only.
import { useToast } from '@/shell/notifications'

// Writes the key to the clipboard; where the clipboard refuses, through a
// selected temporary text area and the browser's copy command.
export async function copyKey(key, doc = document, clipboard = globalThis.navigator?.clipboard) {
  try {
    await clipboard.writeText(key)
  } catch {
    const area = doc.createElement('textarea')
    area.value = key
    doc.body.appendChild(area)
    area.select()
    try {
      doc.execCommand('copy')
    } finally {
      area.remove()
    }
  }
  useToast().success('Recovery key disalin')
}

export function fillPrintPage(frameDoc, key, printedAt) {
  frameDoc.title = 'Recovery Key'
  const style = frameDoc.createElement('style')
  style.textContent =
    'body{font-family:Arial,sans-serif;padding:32px}' +
    '.key{font:bold 24px "Courier New",monospace;letter-spacing:2px;border:2px dashed #000;padding:16px 20px;display:inline-block}' +
    'small{font-size:12px}'
  frameDoc.head.appendChild(style)
  const body = frameDoc.body
  const heading = frameDoc.createElement('h2')
  heading.textContent = 'ORVEN POS Offline — Recovery Key'
  const p = frameDoc.createElement('p')
  const bold = frameDoc.createElement('b')
  bold.textContent = 'jangan dibagikan'
  p.append(
    'Gunakan kode ini untuk mengatur ulang password admin jika lupa.',
    frameDoc.createElement('br'),
    'Simpan di tempat aman dan ',
    bold,
    '. Kode ini hanya berlaku satu kali pakai.',
  )
  const box = frameDoc.createElement('div')
  box.className = 'key'
  box.textContent = key
  const when = frameDoc.createElement('p')
  const small = frameDoc.createElement('small')
  small.textContent = `Dicetak: ${printedAt}`
  when.appendChild(small)
  body.append(heading, p, box, when)
}

// Prints the key from an invisible frame that is removed 3 seconds later.
export function printKey(key, doc = document, now = new Date()) {
  const frame = doc.createElement('iframe')
  frame.setAttribute('aria-hidden', 'true')
  Object.assign(frame.style, { position: 'fixed', right: '0', bottom: '0', width: '0', height: '0', border: '0' })
  doc.body.appendChild(frame)
  const frameDoc = frame.contentWindow.document
  frameDoc.open()
  frameDoc.write('<!doctype html><html><head></head><body></body></html>')
  frameDoc.close()
  fillPrintPage(frameDoc, key, now.toLocaleString('id-ID'))
  frame.contentWindow.focus()
  frame.contentWindow.print()
  setTimeout(() => frame.remove(), 3000)
  return frame
}
