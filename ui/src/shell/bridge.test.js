import { describe, expect, it, vi } from 'vitest'
import {
  Channel,
  POPUP_BLOCKED_MESSAGE,
  RESTART_LOST_MESSAGE,
  convertFileSrc,
  createBridge,
  describeFilters,
  rejectionText,
  windowLabelFor,
} from './bridge'

function memoryStorage(initial = {}) {
  const data = new Map(Object.entries(initial))
  return {
    getItem: k => (data.has(k) ? data.get(k) : null),
    setItem: (k, v) => data.set(k, String(v)),
    removeItem: k => data.delete(k),
    data,
  }
}

function response(status, body, headers = {}) {
  return new Response(body, { status, headers })
}

// A fake program: records each request and answers from a function.
function fakeFetch(answer) {
  const calls = []
  const fetch = async (url, init) => {
    const call = { url, headers: init.headers, body: JSON.parse(init.body) }
    calls.push(call)
    return answer(call)
  }
  return { fetch, calls }
}

class FakeEventSource {
  static last = null
  constructor(url) {
    this.url = url
    this.handlers = {}
    FakeEventSource.last = this
  }
  addEventListener(kind, fn) {
    ;(this.handlers[kind] ||= []).push(fn)
  }
  close() {
    this.readyState = 2
    for (const fn of this.handlers.error || []) fn({})
  }
  fire(kind, data) {
    for (const fn of this.handlers[kind] || []) fn({ data: JSON.stringify(data) })
  }
}

function bridgeWith(answer, { storage = memoryStorage(), pathname = '/' } = {}) {
  const f = fakeFetch(answer)
  const bridge = createBridge({ fetch: f.fetch, storage, EventSource: FakeEventSource, location: { pathname } })
  return { bridge, calls: f.calls, storage }
}

async function connected(bridge, hello = { client: 'c1', native: false }) {
  const ready = bridge.connect()
  FakeEventSource.last.fire('hello', hello)
  await ready
  return FakeEventSource.last
}

describe('invoke', () => {
  it('posts the arguments to the command address and resolves with the answer', async () => {
    const { bridge, calls } = bridgeWith(() => response(200, '{"nama":"Toko"}'))
    await expect(bridge.invoke('db_get_all_settings', { actorId: 3 })).resolves.toEqual({ nama: 'Toko' })
    expect(calls[0].url).toBe('/ipc/db_get_all_settings')
    expect(calls[0].body).toEqual({ actorId: 3 })
    expect(calls[0].headers['Content-Type']).toBe('application/json')
  })

  it('encodes plugin command names as one path component', async () => {
    const { bridge, calls } = bridgeWith(() => response(200, '"0.10.5"'))
    await expect(bridge.getVersion()).resolves.toBe('0.10.5')
    expect(calls[0].url).toBe('/ipc/plugin%3Aapp%7Cversion')
  })

  it('rejects with the message text itself', async () => {
    const { bridge } = bridgeWith(() => response(400, '"Email/username atau password salah"'))
    await expect(bridge.invoke('db_login_user', {})).rejects.toBe('Email/username atau password salah')
  })

  it('keeps the acting-user ticket from an answer and sends it on later calls', async () => {
    let n = 0
    const { bridge, calls, storage } = bridgeWith(() =>
      n++ === 0 ? response(200, '{"id":1}', { 'X-Orven-Actor-Ticket': 't.1' }) : response(200, 'null'),
    )
    await bridge.invoke('db_login_user', { identifier: 'admin', password: 'x' })
    expect(calls[0].headers['X-Orven-Actor']).toBeUndefined()
    await expect(bridge.invoke('get_dashboard', { userId: 1 })).resolves.toBeNull()
    expect(calls[1].headers['X-Orven-Actor']).toBe('t.1')
    bridge.dropActorTicket()
    expect(storage.getItem('userActorTicket')).toBeNull()
    await bridge.invoke('db_check_setup_status', {})
    expect(calls[2].headers['X-Orven-Actor']).toBeUndefined()
  })
})

describe('invokeKept', () => {
  it('sends the call as invoke does and answers the head, the lengths and the rows asked for', async () => {
    const storage = memoryStorage({ userActorTicket: 't.1' })
    const answer = '{"date_start":"2025-06-01","produk":[{"id":1},{"id":2}],"total":3}'
    const { bridge, calls } = bridgeWith(() => response(200, answer, { 'X-Orven-Actor-Ticket': 't.2' }), { storage })
    const kept = await bridge.invokeKept('db_laporan_fifo', { actorId: 3 })
    expect(calls[0]).toEqual({
      url: '/ipc/db_laporan_fifo',
      headers: { 'Content-Type': 'application/json', 'X-Orven-Actor': 't.1' },
      body: { actorId: 3 },
    })
    await expect(kept.whole).resolves.toBe(kept)
    expect(kept.head).toEqual({ date_start: '2025-06-01', total: 3 })
    expect(kept.lengths).toEqual({ produk: 2 })
    expect(kept.complete).toBe(true)
    await expect(kept.rows('produk', 1, 2)).resolves.toEqual([{ id: 2 }])
    expect(storage.getItem('userActorTicket')).toBe('t.2')
  })

  // A kept answer whose body the test hands over piece by piece, the first given.
  async function arriving(firstPiece) {
    let control
    const body = {
      more: text => control.enqueue(new TextEncoder().encode(text)),
      end: () => control.close(),
      fail: () => control.error(new TypeError('network error')),
      cancelled: false,
    }
    const stream = new ReadableStream({ start: c => (control = c), cancel: () => (body.cancelled = true) })
    const answering = bridgeWith(() => response(200, stream)).bridge.invokeKept('db_laporan_fifo', {})
    body.more(firstPiece)
    return { body, kept: await answering }
  }

  it('answers once the head is read, grows as the rows arrive and is whole with the fields after the lists', async () => {
    const { body, kept } = await arriving('{"ringkasan":{"hpp_fifo":5},"produk":[{"id":1},')
    expect([kept.head, kept.lengths, kept.complete]).toEqual([{ ringkasan: { hpp_fifo: 5 } }, { produk: 1 }, false])
    await expect(kept.rows('produk', 0, 1)).resolves.toEqual([{ id: 1 }])
    const grown = vi.fn()
    kept.onGrow = grown
    const rest = Array.from({ length: 150 }, (_, k) => ({ id: k + 2 }))
    body.more(`${JSON.stringify(rest).slice(1)},"total_nilai_fifo":9}`)
    body.end()
    await expect(kept.whole).resolves.toBe(kept)
    expect(grown).toHaveBeenCalled()
    expect([kept.head, kept.lengths, kept.complete]).toEqual([{ ringkasan: { hpp_fifo: 5 }, total_nilai_fifo: 9 }, { produk: 151 }, true])
    // Past the first rows, the rows come from the worker.
    await expect(kept.rows('produk', 99, 102)).resolves.toEqual([{ id: 100 }, { id: 101 }, { id: 102 }])
  })

  it('rejects the whole answer with the failure that cut it, and answers no rows after it', async () => {
    const { body, kept } = await arriving('{"ringkasan":{},"produk":[{"id":1},')
    body.fail()
    await expect(kept.whole).rejects.toBe('network error')
    await expect(kept.rows('produk', 0, 1)).resolves.toEqual([])
  })

  it('reads no more of the body once closed', async () => {
    const { body, kept } = await arriving('{"ringkasan":{},"produk":[{"id":1},')
    kept.close()
    await vi.waitFor(() => expect(body.cancelled).toBe(true))
    await expect(kept.rows('produk', 0, 1)).resolves.toEqual([])
  })

  it('hands an answer asked ahead to the first call with the same arguments, and closes one nobody takes in time', async () => {
    vi.useFakeTimers()
    try {
      const { bridge, calls } = bridgeWith(() => response(200, '{"produk":[{"id":1}],"total":1}'))
      bridge.invokeKeptAhead('db_laporan_fifo', { actorId: 3, dateStart: '2025-06-01' })
      bridge.invokeKeptAhead('db_laporan_fifo', { actorId: 3, dateStart: '2025-06-01' })
      expect(calls).toHaveLength(1)
      const taken = await bridge.invokeKept('db_laporan_fifo', { actorId: 3, dateStart: '2025-06-01' })
      expect(calls).toHaveLength(1)
      await expect(taken.whole).resolves.toBe(taken)
      await expect(taken.rows('produk', 0, 1)).resolves.toEqual([{ id: 1 }])
      // Taken once: the next call, and one with other arguments, ask again.
      await bridge.invokeKept('db_laporan_fifo', { actorId: 3, dateStart: '2025-06-01' })
      await bridge.invokeKept('db_laporan_fifo', { actorId: 3, dateStart: '2025-07-01' })
      expect(calls).toHaveLength(3)

      // Not taken in time: its body is read no more, and the call asks again.
      let cancelled = false
      const stillArriving = () =>
        new ReadableStream({
          start: c => c.enqueue(new TextEncoder().encode('{"produk":[')),
          cancel: () => (cancelled = true),
        })
      const slow = bridgeWith(() => response(200, stillArriving()))
      slow.bridge.invokeKeptAhead('db_laporan_fifo', { actorId: 3 })
      await vi.advanceTimersByTimeAsync(9000)
      expect(cancelled).toBe(false)
      await vi.advanceTimersByTimeAsync(1000)
      await vi.waitFor(() => expect(cancelled).toBe(true))
      ;(await slow.bridge.invokeKept('db_laporan_fifo', { actorId: 3 })).close()
      expect(slow.calls).toHaveLength(2)
    } finally {
      vi.useRealTimers()
    }
  })

  it('rejects with the message text itself, and with a lost connection\'s message', async () => {
    const refused = bridgeWith(() => response(400, '"Aksi ini hanya untuk Admin"')).bridge
    await expect(refused.invokeKept('db_laporan_fifo', {})).rejects.toBe('Aksi ini hanya untuk Admin')
    const lost = bridgeWith(() => Promise.reject(new TypeError('Failed to fetch'))).bridge
    await expect(lost.invokeKept('db_laporan_fifo', {})).rejects.toBe('Failed to fetch')
  })
})

describe('rejectionText', () => {
  it.each([
    [400, '"Command foo not found"', 'Command foo not found'],
    [403, 'Forbidden', 'Forbidden'],
    [500, '', 'HTTP 500'],
    [400, '{"message":"Gagal"}', 'Gagal'],
  ])('status %i with body %s gives %s', (status, body, text) => {
    expect(rejectionText(status, body)).toBe(text)
  })
})

describe('convertFileSrc', () => {
  it.each([
    ['/home/kasir/Pictures/logo.png', '/asset/%2Fhome%2Fkasir%2FPictures%2Flogo.png'],
    ['C:\\Users\\kasir\\Pictures\\logo.png', '/asset/C%3A%5CUsers%5Ckasir%5CPictures%5Clogo.png'],
    ["/a b/foto (1)!~*'.jpg", "/asset/%2Fa%20b%2Ffoto%20(1)!~*'.jpg"],
    ['/media/kopi ☕.png', '/asset/%2Fmedia%2Fkopi%20%E2%98%95.png'],
  ])('%s', (path, url) => {
    expect(convertFileSrc(path)).toBe(url)
  })
})

describe('windowLabelFor', () => {
  it.each([
    ['/', 'main'],
    ['/penjualan/kasir', 'main'],
    ['/customer-display', 'customer_display'],
    ['/customer-display-x', 'main'],
  ])('%s is %s', (path, label) => expect(windowLabelFor(path)).toBe(label))
})

describe('events', () => {
  it('delivers events to listeners by the id the program gave and stops after unlisten', async () => {
    let nextId = 7
    const { bridge, calls } = bridgeWith(call =>
      call.url.endsWith('listen') && !call.url.includes('unlisten')
        ? response(200, String(nextId++))
        : response(200, 'null'),
    )
    const stream = await connected(bridge)
    const seen = []
    const stop = await bridge.listen('cart-updated', e => seen.push(e.payload))
    expect(calls[0].headers['X-Orven-Client']).toBe('c1')
    expect(calls[0].body).toEqual({ event: 'cart-updated', target: { kind: 'Any' } })
    stream.fire('message', { kind: 'event', event: 'cart-updated', id: 7, payload: 1 })
    stream.fire('message', { kind: 'event', event: 'other', id: 99, payload: 'x' })
    stream.fire('message', { kind: 'event', event: 'cart-updated', id: 7, payload: 2 })
    await stop()
    expect(calls[1].url).toBe('/ipc/plugin%3Aevent%7Cunlisten')
    expect(calls[1].body).toEqual({ event: 'cart-updated', eventId: 7 })
    stream.fire('message', { kind: 'event', event: 'cart-updated', id: 7, payload: 3 })
    expect(seen).toEqual([1, 2])
  })

  it('sends emits one after another in call order', async () => {
    const order = []
    const pending = []
    const f = async (url, init) => {
      order.push(JSON.parse(init.body).payload)
      // The first request answers only after the second was made, if it were made early.
      await new Promise(r => pending.push(r))
      return response(200, 'null')
    }
    const bridge = createBridge({ fetch: f, storage: memoryStorage(), location: { pathname: '/' } })
    const a = bridge.emit('e', 1)
    const b = bridge.emitTo('customer_display', 'e', 2)
    await Promise.resolve()
    await Promise.resolve()
    expect(order).toEqual([1])
    pending.shift()()
    await a
    await new Promise(r => setTimeout(r, 0))
    expect(order).toEqual([1, 2])
    pending.shift()()
    await b
  })
})

describe('channel', () => {
  it('delivers messages in sequence even when they arrive out of order', () => {
    const got = []
    const ch = new Channel(m => got.push(m.event))
    ch.deliver(1, { event: 'Progress' })
    ch.deliver(0, { event: 'Started' })
    ch.deliver(3, { event: 'Finished' })
    expect(got).toEqual(['Started', 'Progress'])
    ch.deliver(2, { event: 'Progress' })
    expect(got).toEqual(['Started', 'Progress', 'Progress', 'Finished'])
  })

  it('passes the channel by reference and routes its messages from the stream', async () => {
    let stream
    const { bridge, calls } = bridgeWith(() => {
      stream.fire('message', { kind: 'channel', channel: ch.id, index: 0, message: { event: 'Started' } })
      stream.fire('message', { kind: 'channel', channel: ch.id, index: 1, message: { event: 'Finished' } })
      return response(200, 'null')
    })
    stream = await connected(bridge)
    const got = []
    const ch = new Channel(m => got.push(m.event))
    await bridge.invoke('plugin:updater|download_and_install', { rid: 1, onEvent: ch })
    expect(calls[0].body).toEqual({ rid: 1, onEvent: `__CHANNEL__:${ch.id}` })
    expect(calls[0].headers['X-Orven-Client']).toBe('c1')
    expect(got).toEqual(['Started', 'Finished'])
  })
})

describe('event stream', () => {
  it('delivers channel messages that arrive after the answer', async () => {
    const { bridge } = bridgeWith(() => response(200, 'null'))
    const stream = await connected(bridge)
    const got = []
    const ch = new Channel(m => got.push(m.event))
    await bridge.invoke('plugin:updater|download_and_install', { rid: 1, onEvent: ch })
    stream.fire('message', { kind: 'channel', channel: ch.id, index: 0, message: { event: 'Finished' } })
    expect(got).toEqual(['Finished'])
  })

  it('rejects listening when the program refuses the stream, and tries again later', async () => {
    const { bridge } = bridgeWith(() => response(200, '1'))
    const first = bridge.listen('x', () => {})
    FakeEventSource.last.close()
    await expect(first).rejects.toBe('Saluran peristiwa ditolak')
    const second = bridge.listen('x', () => {})
    FakeEventSource.last.fire('hello', { client: 'c2', native: false })
    await expect(second).resolves.toBeTypeOf('function')
  })
})

describe('updater', () => {
  it('answers null when there is no newer release', async () => {
    const { bridge, calls } = bridgeWith(() => response(200, 'null'))
    await expect(bridge.check({ timeout: 8000 })).resolves.toBeNull()
    expect(calls[0].body).toEqual({ timeout: 8000 })
  })

  it('gives a release whose download goes through its handle', async () => {
    let n = 0
    const { bridge, calls } = bridgeWith(() =>
      n++ === 0 ? response(200, '{"rid":4,"version":"0.10.6","body":"Perbaikan"}') : response(200, 'null'),
    )
    const ready = bridge.connect()
    FakeEventSource.last.fire('hello', { client: 'c9', native: false })
    await ready
    const update = await bridge.check({ timeout: 8000 })
    expect(update.version).toBe('0.10.6')
    expect(update.body).toBe('Perbaikan')
    await update.downloadAndInstall(() => {})
    expect(calls[1].url).toBe('/ipc/plugin%3Aupdater%7Cdownload_and_install')
    expect(calls[1].body.rid).toBe(4)
  })
})

describe('relaunch', () => {
  // A program that drops the restart's connection (it has become its new
  // start) and refuses connections for `downFor` more requests.
  function restartingProgram({ downFor, refuse = null }) {
    const urls = []
    let reloads = 0
    const restarts = ['/ipc/plugin%3Aprocess%7Crestart', '/ipc/app_restart']
    const fetch = async url => {
      urls.push(url)
      if (refuse) return response(400, JSON.stringify(refuse))
      if (restarts.includes(url) || downFor-- > 0) throw new TypeError('Failed to fetch')
      return response(200, '"0.10.5"')
    }
    const bridge = createBridge({
      fetch,
      storage: memoryStorage(),
      EventSource: FakeEventSource,
      location: { pathname: '/', reload: () => reloads++ },
      wait: async () => {},
    })
    return { bridge, urls, reloads: () => reloads }
  }

  it('reloads the page once the restarted program answers again', async () => {
    const program = restartingProgram({ downFor: 3 })
    const pending = program.bridge.relaunch()
    await vi.waitFor(() => expect(program.reloads()).toBe(1))
    expect(program.urls).toEqual(['/ipc/plugin%3Aprocess%7Crestart', ...Array(4).fill('/ipc/plugin%3Aapp%7Cversion')])
    // The page is going away: the call never settles into a failure.
    expect(await Promise.race([pending.then(() => 'settled', () => 'failed'), Promise.resolve('pending')])).toBe('pending')
  })

  it('restarts through the named command the same way', async () => {
    const program = restartingProgram({ downFor: 1 })
    program.bridge.relaunch('app_restart')
    await vi.waitFor(() => expect(program.reloads()).toBe(1))
    expect(program.urls).toEqual(['/ipc/app_restart', ...Array(2).fill('/ipc/plugin%3Aapp%7Cversion')])
  })

  it('rejects with the refusal text when the program does not restart', async () => {
    const program = restartingProgram({ downFor: 0, refuse: 'Gagal memulai ulang' })
    await expect(program.bridge.relaunch()).rejects.toBe('Gagal memulai ulang')
    expect(program.reloads()).toBe(0)
  })

  it('gives up with a message when the program never comes back', async () => {
    const program = restartingProgram({ downFor: Infinity })
    await expect(program.bridge.relaunch()).rejects.toBe(RESTART_LOST_MESSAGE)
    expect(program.reloads()).toBe(0)
  })
})

describe('dialogs', () => {
  it('asks the program when it has a native window', async () => {
    const { bridge, calls } = bridgeWith(() => response(200, '"/home/kasir/Documents/laporan.csv"'))
    await connected(bridge, { client: 'c1', native: true })
    const options = { defaultPath: 'laporan.csv', filters: [{ name: 'CSV', extensions: ['csv'] }] }
    await expect(bridge.save(options)).resolves.toBe('/home/kasir/Documents/laporan.csv')
    expect(calls[0].url).toBe('/ipc/plugin%3Adialog%7Csave')
    expect(calls[0].body).toEqual({ options })
  })

  it('describes filters for the in-page dialog', () => {
    expect(describeFilters([{ name: 'Gambar', extensions: ['png', 'jpg'] }, { name: 'CSV', extensions: ['csv'] }])).toBe(
      'Gambar (*.png, *.jpg); CSV (*.csv)',
    )
    expect(describeFilters(undefined)).toBe('')
  })
})

describe('second windows', () => {
  function windowsBridge(pathname, openWindow = () => ({})) {
    const opened = []
    const closed = []
    const bridge = createBridge({
      fetch: fakeFetch(() => response(200, 'null')).fetch,
      storage: memoryStorage(),
      EventSource: FakeEventSource,
      location: { pathname },
      openWindow: (path, name) => {
        opened.push([path, name])
        return openWindow(path, name)
      },
      closeWindow: () => closed.push(pathname),
    })
    return { bridge, opened, closed }
  }

  it('opens the tab named by the label in a browser, before any wait once the stream is up', async () => {
    const { bridge, opened } = windowsBridge('/penjualan/kasir')
    await connected(bridge)
    const shown = bridge.showWindow('customer_display', '/customer-display')
    expect(opened).toEqual([['/customer-display', 'customer_display']])
    await shown
  })

  it('leaves the native window to the program', async () => {
    const { bridge, opened } = windowsBridge('/penjualan/kasir')
    const shown = bridge.showWindow('customer_display', '/customer-display')
    FakeEventSource.last.fire('hello', { client: 'c1', native: true })
    await shown
    expect(opened).toEqual([])
  })

  it('reports a blocked pop-up as a failure', async () => {
    const { bridge } = windowsBridge('/penjualan/kasir', () => null)
    await connected(bridge)
    await expect(bridge.showWindow('customer_display', '/customer-display')).rejects.toBe(POPUP_BLOCKED_MESSAGE)
  })

  it('closes a second window on the program close request, and never the main one', async () => {
    const display = windowsBridge('/customer-display')
    const displayStream = await connected(display.bridge)
    displayStream.fire('close', {})
    expect(display.closed).toEqual(['/customer-display'])

    const main = windowsBridge('/penjualan/kasir')
    const mainStream = await connected(main.bridge)
    mainStream.fire('close', {})
    expect(main.closed).toEqual([])
  })
})
