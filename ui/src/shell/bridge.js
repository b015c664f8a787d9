// The page bridge: the only page code that knows how the page reaches the
// program. Commands are POSTed to /ipc/<name> on the page's own origin (the
// secret cookie goes along by itself); window events and ordered channels
// arrive over one server-sent event stream per page.

import { keptAnswerWorker } from './keptAnswer'
import { askPathInPage } from './pathDialog'

export { askPathInPage, describeFilters } from './pathDialog'

const TICKET_KEY = 'userActorTicket'
const TICKET_HEADER = 'X-Orven-Actor-Ticket'
const ACTOR_HEADER = 'X-Orven-Actor'
const CLIENT_HEADER = 'X-Orven-Client'
const CHANNEL_PREFIX = '__CHANNEL__:'
const CHANNEL_GRACE_MS = 30000
// How long a page waits for the program to come back from a restart.
const RESTART_POLL_MS = 500
const RESTART_POLLS = 120
export const RESTART_LOST_MESSAGE = 'Aplikasi tidak kembali setelah restart. Buka aplikasi lagi.'
// How long a kept answer asked ahead waits for its screen: the screen's code
// loads in a second or two on a busy machine.
const AHEAD_KEPT_MS = 10000
export const POPUP_BLOCKED_MESSAGE = 'Jendela baru diblokir browser. Izinkan pop-up untuk halaman ini.'

// The label of the window this page runs in, as the host knows its windows.
export function windowLabelFor(pathname) {
  return /^\/customer-display(\/|$)/.test(pathname || '') ? 'customer_display' : 'main'
}

// The asset address of a local file: the full path percent-encoded as one
// component. encodeURIComponent leaves exactly A-Z a-z 0-9 - _ . ! ~ * ' ( ) as they are.
export function convertFileSrc(path) {
  return `/asset/${encodeURIComponent(String(path))}`
}

// The text a rejection carries: the command's message itself.
export function rejectionText(status, bodyText) {
  if (bodyText) {
    try {
      const parsed = JSON.parse(bodyText)
      if (typeof parsed === 'string') return parsed
      if (parsed && typeof parsed.message === 'string') return parsed.message
    } catch {
      return bodyText
    }
    return bodyText
  }
  return `HTTP ${status}`
}

// Download progress and other streams from the program, delivered to
// `onmessage` strictly in the order they were sent.
export class Channel {
  constructor(onmessage) {
    this.id = Channel.nextId++
    this.onmessage = onmessage || (() => {})
    this.nextIndex = 0
    this.pending = new Map()
  }

  // Called with each message and its sequence number; holds back early ones.
  deliver(index, message) {
    this.pending.set(index, message)
    while (this.pending.has(this.nextIndex)) {
      const next = this.pending.get(this.nextIndex)
      this.pending.delete(this.nextIndex)
      this.nextIndex += 1
      this.onmessage(next)
    }
  }

  toJSON() {
    return `${CHANNEL_PREFIX}${this.id}`
  }
}
Channel.nextId = 1

function findChannels(value, found = []) {
  if (value instanceof Channel) found.push(value)
  else if (Array.isArray(value)) value.forEach(v => findChannels(v, found))
  else if (value && typeof value === 'object') Object.values(value).forEach(v => findChannels(v, found))
  return found
}

// Builds a bridge over the given environment; the page uses the default one
// below, tests give their own fakes.
export function createBridge(env) {
  const { fetch, storage, EventSource, location, document } = env
  const openWindow = env.openWindow ?? (() => null)
  const closeWindow = env.closeWindow ?? (() => {})
  const wait = env.wait ?? (ms => new Promise(resolve => setTimeout(resolve, ms)))
  const label = windowLabelFor(location?.pathname)

  let stream = null
  let ready = null
  let client = null
  let native = false
  const channels = new Map()
  // Page-side listeners by their id; each remembers the id the program gave it.
  const listeners = new Map()
  let nextListenerId = 1
  let emitQueue = Promise.resolve()

  function ticket() {
    try {
      return storage?.getItem(TICKET_KEY) || null
    } catch {
      return null
    }
  }

  // The address and options of one command request.
  function requestOf(name, args, withClient) {
    const headers = { 'Content-Type': 'application/json' }
    const t = ticket()
    if (t) headers[ACTOR_HEADER] = t
    if (withClient && client) headers[CLIENT_HEADER] = client
    const init = { method: 'POST', headers, credentials: 'same-origin', body: JSON.stringify(args ?? {}) }
    return { url: `/ipc/${encodeURIComponent(name)}`, init }
  }

  // One command request; a connection that fails rejects as fetch does.
  function request(name, args, withClient) {
    const { url, init } = requestOf(name, args, withClient)
    return fetch(url, init)
  }

  // A command's response: the ticket it carries kept, a refusal thrown as its
  // text, a connection that fails as its message.
  async function answered(name, args, withClient) {
    let response
    try {
      response = await request(name, args, withClient)
    } catch (e) {
      throw e?.message || String(e)
    }
    const newTicket = response.headers?.get?.(TICKET_HEADER)
    if (newTicket) storage?.setItem(TICKET_KEY, newTicket)
    if (response.status !== 200) throw rejectionText(response.status, await response.text())
    return response
  }

  async function post(name, args, withClient) {
    const text = await (await answered(name, args, withClient)).text()
    return text === '' ? null : JSON.parse(text)
  }

  function onStreamMessage(data) {
    let msg
    try {
      msg = JSON.parse(data)
    } catch {
      return
    }
    if (msg.kind === 'event') {
      for (const l of listeners.values()) {
        if (l.remoteId === msg.id) l.handler({ event: msg.event, id: l.id, payload: msg.payload })
      }
    } else if (msg.kind === 'channel') {
      channels.get(msg.channel)?.deliver(msg.index, msg.message)
    }
  }

  async function relistenAll() {
    for (const l of listeners.values()) {
      l.remoteId = await post('plugin:event|listen', { event: l.event, target: l.target }, true)
    }
  }

  // Opens the event stream once; resolves when the program has named this page.
  function connect() {
    if (ready) return ready
    ready = new Promise((resolve, reject) => {
      if (!EventSource) {
        reject('Saluran peristiwa tidak tersedia')
        return
      }
      stream = new EventSource(`/events?label=${encodeURIComponent(label)}`)
      let first = true
      stream.addEventListener('hello', ev => {
        const hello = JSON.parse(ev.data)
        client = hello.client
        native = Boolean(hello.native)
        if (first) {
          first = false
          resolve()
        } else {
          // A reconnect gets a new client: subscriptions are made again.
          relistenAll().catch(() => {})
        }
      })
      stream.addEventListener('message', ev => onStreamMessage(ev.data))
      // The program asks the pages of a second window to close (the window
      // of a browser tab cannot be closed from outside); "main" stays.
      stream.addEventListener('close', () => {
        if (label !== 'main') closeWindow()
      })
      stream.addEventListener('error', () => {
        // A stream the program refused is not retried by the browser.
        if (first && stream.readyState === 2) {
          ready = null
          reject('Saluran peristiwa ditolak')
        }
      })
    })
    return ready
  }

  async function invoke(name, args = {}) {
    const used = findChannels(args)
    if (used.length) await connect()
    used.forEach(c => channels.set(c.id, c))
    try {
      return await post(name, args, used.length > 0)
    } finally {
      // The stream may still carry the last messages, sent before the answer.
      setTimeout(() => used.forEach(c => channels.delete(c.id)), CHANNEL_GRACE_MS)
    }
  }

  // Kept answers asked ahead of the screen that shows them, by command and
  // arguments, each until its screen asks for it or AHEAD_KEPT_MS pass.
  const ahead = new Map()
  const aheadKey = (name, args) => `${name}\n${JSON.stringify(args)}`

  // Sends a kept command now, for a screen still loading: its own call with
  // the same arguments (invokeKept) takes this answer instead of asking
  // again. One nobody takes in time is closed. A second ask of the same
  // before the first is taken is the first.
  function invokeKeptAhead(name, args = {}) {
    const key = aheadKey(name, args)
    if (ahead.has(key)) return
    const answer = startKept(name, args)
    // The screen that takes it hears of its failure; nobody else.
    answer.catch(() => {})
    const entry = { answer }
    entry.timer = setTimeout(() => {
      if (ahead.get(key) !== entry) return
      ahead.delete(key)
      answer.then(kept => kept.close(), () => {})
    }, AHEAD_KEPT_MS)
    ahead.set(key, entry)
  }

  // A command whose answer holds a row per product: read and kept by a
  // worker of the page (keptAnswer.js), so the page's thread never reads it
  // whole, and handed over as it arrives. Answers, once the answer's first
  // field is read, { head, lengths, complete, whole, onGrow, rows(list, from,
  // to), close() }, or rejects as invoke does: head and lengths are what is
  // read so far, replaced as more arrives, with onGrow (the caller's) called
  // after each; whole settles once the answer is whole, or rejects with the
  // text of a failure on the way, when nothing of it is kept; close() ends
  // the worker, after which nothing more settles. The same asked ahead and
  // not taken yet is that answer. Where the page has no workers, the
  // worker's steps run on the page.
  function invokeKept(name, args = {}) {
    const key = aheadKey(name, args)
    const asked = ahead.get(key)
    if (!asked) return startKept(name, args)
    ahead.delete(key)
    clearTimeout(asked.timer)
    return asked.answer
  }

  function startKept(name, args) {
    const worker = env.startWorker ? env.startWorker() : inPageWorker()
    const waiting = new Map()
    let nextId = 1
    let kept = null
    // The first rows of each list, as they came with the answer's messages.
    const first = {}
    let body = null
    let stopped = false
    let wholeDone = null
    const whole = new Promise((resolve, reject) => {
      wholeDone = { resolve, reject }
    })
    // Awaited by the caller; a failure nobody waits for is no page error.
    whole.catch(() => {})
    const stop = () => {
      stopped = true
      worker.terminate()
      body?.cancel().catch(() => {})
      for (const done of waiting.values()) done([])
      waiting.clear()
    }
    const grow = data => {
      kept.head = data.head
      kept.lengths = data.lengths
      kept.complete = data.complete
      Object.assign(first, data.first)
      if (data.complete) wholeDone.resolve(kept)
    }
    return new Promise((resolve, reject) => {
      const fail = message => {
        if (stopped) return
        stop()
        if (kept) wholeDone.reject(message)
        else reject(message)
      }
      worker.onmessage = ({ data }) => {
        if (data.kind === 'rows') {
          waiting.get(data.id)?.(data.rows)
          waiting.delete(data.id)
        } else if (data.kind === 'failed') {
          fail(data.message)
        } else if (data.kind === 'grown') {
          grow(data)
          kept.onGrow?.()
        } else {
          kept = {
            whole,
            onGrow: null,
            rows: (list, from, to) =>
              new Promise(done => {
                if (stopped) return done([])
                if (to <= (first[list]?.length ?? 0)) return done(first[list].slice(from, to))
                const id = nextId++
                waiting.set(id, done)
                worker.postMessage({ kind: 'rows', id, list, from, to })
              }),
            close: stop,
          }
          grow(data)
          resolve(kept)
        }
      }
      // The request goes out at once, while the worker starts.
      handOver().catch(e => fail(e?.message || String(e)))
    })

    // Fetches the answer and hands its body to the worker piece by piece, as
    // it arrives; a refusal rejects with its text.
    async function handOver() {
      const response = await answered(name, args, false)
      worker.postMessage({ kind: 'begin' })
      body = response.body?.getReader() ?? null
      // Closed while the request went out: the body is not read.
      if (stopped) body?.cancel().catch(() => {})
      try {
        while (body && !stopped) {
          const { done, value } = await body.read()
          if (done) break
          // A piece that owns its buffer moves to the worker without a copy.
          const owns = value.byteOffset === 0 && value.byteLength === value.buffer.byteLength
          worker.postMessage({ kind: 'piece', bytes: value }, owns ? [value.buffer] : [])
        }
        worker.postMessage({ kind: 'end' })
      } catch (e) {
        worker.postMessage({ kind: 'cut', message: e?.message || String(e) })
      }
    }
  }

  // The worker's steps on the page itself, answering as a worker would.
  function inPageWorker() {
    const worker = {
      onmessage: null,
      terminate() {
        worker.onmessage = null
      },
    }
    const onMessage = keptAnswerWorker(data => queueMicrotask(() => worker.onmessage?.({ data })))
    worker.postMessage = data => onMessage(data)
    return worker
  }

  // Subscribes `handler` to `event`; gives the function that ends it.
  async function listen(event, handler, options = {}) {
    await connect()
    const target = options.target ?? { kind: 'Any' }
    const remoteId = await post('plugin:event|listen', { event, target }, true)
    const id = nextListenerId++
    listeners.set(id, { id, event, target, handler, remoteId })
    return () => unlisten(event, id)
  }

  async function unlisten(event, id) {
    const l = listeners.get(id)
    if (!l) return
    listeners.delete(id)
    await post('plugin:event|unlisten', { event, eventId: l.remoteId }, true)
  }

  // Emits go out one after another, so listeners see them in the order sent.
  function queued(name, args) {
    const run = emitQueue.then(() => post(name, args, false))
    emitQueue = run.catch(() => {})
    return run
  }

  function emit(event, payload) {
    return queued('plugin:event|emit', { event, payload: payload ?? null })
  }

  function emitTo(target, event, payload) {
    return queued('plugin:event|emit_to', { target, event, payload: payload ?? null })
  }

  // Shows the page `path` in the window `windowLabel`. The native program
  // builds its windows itself; in a browser this opens the tab of that name,
  // or moves an open one to `path`. Once the stream is up it opens the tab
  // before any wait, so a click that calls it counts as the user's gesture.
  async function showWindow(windowLabel, path) {
    if (!client) await connect()
    if (native) return
    if (!openWindow(path, windowLabel)) throw POPUP_BLOCKED_MESSAGE
  }

  async function pathDialog(kind, options = {}) {
    await connect().catch(() => {})
    if (native) return invoke(`plugin:dialog|${kind}`, { options })
    // The folder listing is the program's: the page cannot read the disk.
    const picked = await askPathInPage(document, kind, options, args => invoke('plugin:dialog|list_folder', args))
    if (picked === null) return null
    return kind === 'open' && options.multiple ? [picked] : picked
  }

  async function untilAnswering() {
    for (let i = 0; i < RESTART_POLLS; i++) {
      await wait(RESTART_POLL_MS)
      try {
        if ((await request('plugin:app|version', {}, false)).status === 200) return
      } catch {
        // Not back yet.
      }
    }
    throw RESTART_LOST_MESSAGE
  }

  // A restart that works is never answered: the connection ends as the
  // program becomes its new start. In the window the new start opens a
  // window of its own; a page in a browser loads itself again once the
  // program answers. A refused restart rejects with its text. `command` is
  // the restart the caller asks for (the updater's, or the application's).
  async function relaunch(command = 'plugin:process|restart') {
    let response
    try {
      response = await request(command, {}, false)
    } catch {
      await untilAnswering()
      location.reload()
      return new Promise(() => {})
    }
    const text = await response.text()
    if (response.status !== 200) throw rejectionText(response.status, text)
    return null
  }

  return {
    label,
    invoke,
    invokeKept,
    invokeKeptAhead,
    convertFileSrc,
    listen,
    unlisten,
    emit,
    emitTo,
    showWindow,
    Channel,
    open: options => pathDialog('open', options),
    save: options => pathDialog('save', options),
    getVersion: () => invoke('plugin:app|version'),
    relaunch,
    async check(options = {}) {
      const found = await invoke('plugin:updater|check', { timeout: options.timeout ?? 30000 })
      if (!found) return null
      return {
        ...found,
        downloadAndInstall: onEvent =>
          invoke('plugin:updater|download_and_install', { rid: found.rid, onEvent: new Channel(onEvent) }),
      }
    },
    dropActorTicket() {
      storage?.removeItem(TICKET_KEY)
    },
    isDesktopShell: () => true,
    connect,
    // For tests: what the program said about this page.
    state: () => ({ client, native }),
  }
}

const defaultBridge =
  typeof window !== 'undefined'
    ? createBridge({
        fetch: window.fetch.bind(window),
        storage: window.localStorage,
        EventSource: window.EventSource,
        location: window.location,
        document: window.document,
        openWindow: (path, name) => window.open(path, name),
        startWorker: () => new Worker(new URL('./answerWorker.js', import.meta.url), { type: 'module' }),
        closeWindow: () => window.close(),
      })
    : null

export const invoke = (...a) => defaultBridge.invoke(...a)
export const invokeKept = (...a) => defaultBridge.invokeKept(...a)
export const invokeKeptAhead = (...a) => defaultBridge.invokeKeptAhead(...a)
export const listen = (...a) => defaultBridge.listen(...a)
export const unlisten = (...a) => defaultBridge.unlisten(...a)
export const emit = (...a) => defaultBridge.emit(...a)
export const emitTo = (...a) => defaultBridge.emitTo(...a)
export const showWindow = (...a) => defaultBridge.showWindow(...a)
export const open = (...a) => defaultBridge.open(...a)
export const save = (...a) => defaultBridge.save(...a)
// Opens the page's event stream now, so a file dialog asked for later opens
// at once instead of after the stream says whether this is the window.
export const connectEvents = () => defaultBridge?.connect().catch(() => {})
export const getVersion = () => defaultBridge.getVersion()
export const relaunch = (...a) => defaultBridge.relaunch(...a)
export const check = (...a) => defaultBridge.check(...a)
export const dropActorTicket = () => defaultBridge?.dropActorTicket()
export const isDesktopShell = () => Boolean(defaultBridge)
export const currentWindowLabel = () => defaultBridge?.label ?? 'main'
