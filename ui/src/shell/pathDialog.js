// The file dialog of a page shown in a browser, in place of the desktop's own:
// it lists the folders and the files of the kinds asked for (the program
// reads the disk for it), proposes the file name in the folder shown, and
// always answers a full path.

export const NEEDS_FULL_PATH_MESSAGE = 'Folder belum terbuka: ketik lokasi lengkap yang diawali "/"'
export const EMPTY_FOLDER_MESSAGE = 'Tidak ada folder atau berkas yang cocok di folder ini'
export const LOADING_MESSAGE = 'Memuat…'
export const UNREADABLE_LISTING_MESSAGE = 'Isi folder tidak dapat dibaca'
export const truncatedMessage = count =>
  `Hanya ${count} entri pertama yang ditampilkan; ketik nama berkas untuk yang lain.`
export const overwriteMessage = name => `Berkas ${name} sudah ada. Tekan Simpan sekali lagi untuk menimpanya.`

// Describes the file kinds a dialog asks for, as the in-page dialog shows them.
export function describeFilters(filters) {
  if (!Array.isArray(filters) || filters.length === 0) return ''
  return filters
    .map(f => `${f.name || 'Berkas'} (${(f.extensions || []).map(e => `*.${e}`).join(', ')})`)
    .join('; ')
}

// An absolute path without ".", ".." or doubled and trailing separators.
export function normalizePath(path) {
  const parts = []
  for (const part of String(path).split('/')) {
    if (part === '' || part === '.') continue
    if (part === '..') parts.pop()
    else parts.push(part)
  }
  return '/' + parts.join('/')
}

// `name` in `folder`, or `name` itself when it is already a full path.
export function placeInFolder(folder, name) {
  if (name.startsWith('/')) return normalizePath(name)
  return normalizePath(`${folder}/${name}`)
}

// Where the dialog opens and the name it proposes: a full default path opens
// in its own folder; a bare name (or none) in the folder the program starts in.
export function splitDefaultPath(defaultPath) {
  const text = typeof defaultPath === 'string' ? defaultPath.trim() : ''
  if (!text.startsWith('/')) return { folder: null, name: text }
  const path = normalizePath(text)
  const cut = path.lastIndexOf('/')
  return { folder: cut === 0 ? '/' : path.slice(0, cut), name: path.slice(cut + 1) }
}

// What the dialog does with the text typed when the user confirms: answer a
// full path, open a folder (a text ending in "/"), give up (nothing typed),
// ask before replacing a file listed in the folder shown (unless that was
// asked already), or say why it cannot.
export function decideChoice({ folder, typed, pickingFolder = false, saving = false, existing = [], confirmed = null }) {
  const text = typed.trim()
  if (text === '') {
    if (pickingFolder && folder) return { path: folder }
    return { cancel: true }
  }
  if (!text.startsWith('/') && !folder) return { error: NEEDS_FULL_PATH_MESSAGE }
  const path = placeInFolder(folder || '/', text)
  if (text.endsWith('/')) return { open: path }
  const place = splitDefaultPath(path)
  if (saving && path !== confirmed && place.folder === folder && [...existing].includes(place.name))
    return { confirm: path, name: place.name }
  return { path }
}

// The page's own styles reset buttons; these stay visible as buttons.
const BUTTON_CSS = 'padding:6px 14px;border:1px solid #aaa;border-radius:4px;background:#f4f4f4;color:#222;cursor:pointer'
// A disabled button reads plainly weaker (under 3:1 on its ground).
const DISABLED_BUTTON_CSS = 'color:#9a9a9a;border-color:#d4d4d4;cursor:default'
const MAIN_BUTTON_CSS = 'padding:6px 14px;border:1px solid #5a50d6;border-radius:4px;background:#6b62e8;color:#fff;cursor:pointer'
// The path field's edge reads at 4.5:1 on the dialog's white.
const INPUT_CSS = 'width:100%;box-sizing:border-box;padding:6px;border:1px solid #767676;border-radius:4px;background:#fff;color:#222'

// The dialogs open now, each with the function that cancels it.
const open = new Set()

// Cancels every dialog open (each answers null): the screen that asked for a
// path is gone, and a path chosen later must not reach whatever came instead.
export function cancelPathDialogs() {
  for (const cancel of [...open]) cancel()
}

// The enabled fields and buttons of `box` in the order Tab visits them.
const MOVES = new Set(['Tab', 'Enter', 'ArrowUp', 'ArrowDown'])
const focusable = box => [...box.querySelectorAll('button, input')].filter(el => !el.disabled)

// Where Tab (or Shift+Tab) from `at` goes so that the focus stays in `box`:
// the next field or button in document order (from the list of entries
// itself, its first entry), past the last back to the first and the other way
// round, and from anywhere outside to the first (or the last). The dialog
// moves the focus itself, so that a Tab held while a folder loads goes where
// the browser would have taken it once the folder shows.
const FOLLOWING = 4 // Node.DOCUMENT_POSITION_FOLLOWING
export function nextInside(box, at, backwards) {
  const items = focusable(box)
  if (items.length === 0) return null
  const wrap = backwards ? items.at(-1) : items[0]
  if (!at || !box.contains(at)) return wrap
  const after = el => el !== at && (at.compareDocumentPosition(el) & FOLLOWING) !== 0
  const to = backwards ? items.findLast(el => el !== at && !after(el) && !el.contains(at)) : items.find(after)
  return to ?? wrap
}

function styled(document, tag, css, text) {
  const el = document.createElement(tag)
  if (css) el.style.cssText = css
  if (text !== undefined) el.textContent = text
  return el
}

// Shows the dialog over the page; answers the chosen full path, or null when
// cancelled. `list` asks the program for a folder's entries
// ({path, filters, directory} → {path, parent, entries, truncated}).
export function askPathInPage(document, kind, options = {}, list = null) {
  return new Promise(resolve => {
    if (!document) {
      resolve(null)
      return
    }
    const pickingFolder = Boolean(options.directory)
    const start = splitDefaultPath(options.defaultPath)
    const state = { folder: start.folder, parent: null, files: new Set(), request: 0, confirmed: null, loading: false, held: [] }

    const overlay = styled(
      document,
      'div',
      'position:fixed;inset:0;z-index:100000;display:flex;align-items:center;justify-content:center;background:rgba(0,0,0,.4)',
    )
    overlay.setAttribute('role', 'dialog')
    overlay.setAttribute('aria-modal', 'true')
    overlay.setAttribute('data-orven-path-dialog', kind)
    // A click on the dialog's blank parts keeps the focus in it, off the page.
    overlay.tabIndex = -1
    const box = styled(
      document,
      'form',
      'background:#fff;color:#222;width:560px;max-width:90vw;padding:20px;border-radius:8px;font:14px sans-serif',
    )
    const title = styled(
      document,
      'div',
      'font-weight:600;font-size:16px;margin-bottom:12px',
      options.title || (kind === 'save' ? 'Simpan berkas' : pickingFolder ? 'Pilih folder' : 'Pilih berkas'),
    )

    overlay.setAttribute('aria-label', title.textContent)

    const folderRow = styled(document, 'div', 'display:flex;align-items:center;gap:8px;margin-bottom:6px')
    const up = styled(document, 'button', BUTTON_CSS, 'Folder atas')
    up.type = 'button'
    up.setAttribute('data-orven-path-up', '')
    const shown = styled(document, 'div', 'flex:1;overflow-wrap:anywhere;font-family:monospace')
    shown.setAttribute('data-orven-path-folder', '')
    folderRow.append(up, shown)

    const entries = styled(
      document,
      'div',
      'height:240px;overflow:auto;border:1px solid #ccc;border-radius:4px;padding:2px;margin-bottom:6px',
    )
    entries.setAttribute('data-orven-path-entries', '')
    // The list holds the focus while the folder opened by it has no entries.
    entries.tabIndex = -1
    const message = styled(document, 'div', 'min-height:1.4em;color:#666;margin-bottom:6px')
    message.setAttribute('data-orven-path-message', '')

    const label = styled(document, 'label', 'display:block;margin-bottom:4px', pickingFolder ? 'Lokasi folder' : 'Lokasi berkas')
    const input = document.createElement('input')
    input.type = 'text'
    input.name = 'path'
    input.value = start.name
    input.style.cssText = INPUT_CSS
    label.append(input)
    box.append(title, folderRow, entries, message, label)
    const kinds = describeFilters(options.filters)
    if (kinds) box.append(styled(document, 'div', 'margin-top:6px;color:#666', `Jenis berkas: ${kinds}`))

    const row = styled(document, 'div', 'display:flex;justify-content:flex-end;gap:8px;margin-top:16px')
    const cancel = styled(document, 'button', BUTTON_CSS, 'Batal')
    cancel.type = 'button'
    const ok = styled(document, 'button', MAIN_BUTTON_CSS, kind === 'save' ? 'Simpan' : 'Pilih')
    ok.type = 'submit'
    row.append(cancel, ok)
    box.append(row)
    overlay.append(box)

    // Escape cancels; Tab and Shift+Tab go round the dialog's own fields and
    // buttons; in the list, Up and Down go from entry to entry and Enter on a
    // file chooses it (on a button, its click: a folder opens). Every
    // key is caught before the page's handlers, which must not act while the
    // dialog is open (the menu search on Ctrl+K, a dialog of the page's own
    // closing on Escape); typing and Enter still reach the dialog.
    const inList = at => at === entries || at?.parentElement === entries
    function onKey(ev) {
      ev.stopPropagation()
      if (ev.key === 'Escape') {
        ev.preventDefault()
        finish(null)
        return
      }
      if (!MOVES.has(ev.key)) return
      // Up and Down move the caret in the path field as anywhere else.
      if (ev.key !== 'Tab' && ev.key !== 'Enter' && !inList(document.activeElement)) return
      // Enter on a folder's entry, a "Folder atas" or a path typed opens the
      // folder; what is pressed before it shows acts on it once it does.
      ev.preventDefault()
      if (state.loading) state.held.push({ key: ev.key, shiftKey: ev.shiftKey })
      else act(ev)
    }

    function act({ key, shiftKey }) {
      const at = document.activeElement
      if (key === 'Tab') nextInside(box, at, shiftKey)?.focus()
      else if (key === 'Enter') {
        if (inList(at) && at.getAttribute('data-orven-path-entry') === 'file') {
          input.value = at.dataset.name
          choose()
        } else if (at?.tagName === 'BUTTON' && overlay.contains(at)) at.click()
        else if (at === input) choose()
      } else if (inList(at)) {
        if (at === entries) entries.firstElementChild?.focus()
        else (key === 'ArrowDown' ? at.nextElementSibling : at.previousElementSibling)?.focus()
      }
    }

    function actOnHeld() {
      while (!state.loading && state.held.length > 0) act(state.held.shift())
    }

    // The control that opened the dialog takes the focus back when it closes.
    const opener = document.activeElement

    const cancelNow = () => finish(null)
    const finish = value => {
      state.request += 1
      open.delete(cancelNow)
      document.removeEventListener('keydown', onKey, true)
      overlay.remove()
      if (opener && opener !== document.body && opener.isConnected) opener.focus()
      resolve(value)
    }

    function entryButton(entry) {
      const button = styled(
        document,
        'button',
        `display:block;width:100%;text-align:left;padding:4px 6px;border:0;background:none;cursor:pointer;${entry.folder ? 'font-weight:600' : ''}`,
        entry.folder ? `${entry.name}/` : entry.name,
      )
      button.type = 'button'
      button.setAttribute('data-orven-path-entry', entry.folder ? 'folder' : 'file')
      button.dataset.name = entry.name
      if (entry.folder) {
        button.addEventListener('click', () => openFolder(placeInFolder(state.folder, entry.name)))
      } else {
        // The file's path is kept as confirmed for replacing: choosing the
        // same file again (a second Enter or double click) replaces it.
        button.addEventListener('click', () => {
          input.value = entry.name
        })
        button.addEventListener('dblclick', () => choose())
      }
      return button
    }

    function showListing(answer) {
      state.folder = answer.path
      state.parent = answer.parent ?? null
      state.files = new Set(answer.entries.filter(e => !e.folder).map(e => e.name))
      state.confirmed = null
      shown.textContent = answer.path
      // The focus stays in the list that opened the folder, and never falls
      // to the page with a button that goes (or "Folder atas" at the top).
      const fromList = entries.contains(document.activeElement)
      canGoUp(Boolean(state.parent))
      entries.replaceChildren(...answer.entries.map(entryButton))
      const at = document.activeElement
      if (fromList || !overlay.contains(at) || at.disabled) (entries.firstElementChild ?? entries).focus()
      if (answer.truncated) message.textContent = truncatedMessage(answer.entries.length)
      else message.textContent = answer.entries.length === 0 ? EMPTY_FOLDER_MESSAGE : ''
    }

    // A newer request wins: a slow answer for a folder left behind is dropped.
    async function openFolder(path, fallBackToStart = false) {
      if (!list) return
      const mine = ++state.request
      state.loading = true
      message.textContent = LOADING_MESSAGE
      try {
        const answer = await list({ path, filters: options.filters ?? [], directory: pickingFolder })
        if (typeof answer?.path !== 'string' || !Array.isArray(answer.entries)) throw UNREADABLE_LISTING_MESSAGE
        if (mine !== state.request) return
        state.loading = false
        showListing(answer)
      } catch (e) {
        if (mine !== state.request) return
        if (fallBackToStart) {
          openFolder(null)
          return
        }
        state.loading = false
        message.textContent = typeof e === 'string' ? e : e?.message || String(e)
      }
      actOnHeld()
    }

    function choose() {
      const decision = decideChoice({
        folder: state.folder,
        typed: input.value,
        pickingFolder,
        saving: kind === 'save',
        existing: state.files,
        confirmed: state.confirmed,
      })
      if (decision.cancel) finish(null)
      else if (decision.error) message.textContent = decision.error
      else if (decision.open) {
        input.value = ''
        openFolder(decision.open)
      } else if (decision.confirm) {
        // As the desktop's dialog does, replacing a file is confirmed first.
        state.confirmed = decision.confirm
        message.textContent = overwriteMessage(decision.name)
      } else finish(decision.path)
    }

    function canGoUp(enabled) {
      up.disabled = !enabled
      up.style.cssText = enabled ? BUTTON_CSS : `${BUTTON_CSS};${DISABLED_BUTTON_CSS}`
    }

    canGoUp(false)
    up.addEventListener('click', () => state.parent && openFolder(state.parent))
    cancel.addEventListener('click', () => finish(null))
    box.addEventListener('submit', ev => {
      ev.preventDefault()
      choose()
    })
    document.body.append(overlay)
    document.addEventListener('keydown', onKey, true)
    open.add(cancelNow)
    if (start.folder) shown.textContent = start.folder
    openFolder(start.folder, start.folder !== null)
    // The proposed name is selected, as the desktop's dialog does: typing
    // replaces it, and an arrow key keeps it for editing.
    input.focus()
    input.select()
  })
}
