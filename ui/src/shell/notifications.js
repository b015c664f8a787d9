// The notification store behind the one global snackbar.
import { reactive } from 'vue'

export const NOTIFICATION_KINDS = Object.freeze({
  success: { color: 'success', timeout: 3500 },
  info: { color: 'info', timeout: 3500 },
  warning: { color: 'warning', timeout: 5000 },
  error: { color: 'error', timeout: 6000 },
})

// A notice wears a deep shade of its kind's colour (a colour of the themes),
// so its white text stays readable in every look.
export function noticeColor(kind) {
  return `notice-${NOTIFICATION_KINDS[kind] ? kind : 'info'}`
}

export const FALLBACK_MESSAGE = 'Terjadi kesalahan'

// A text is shown as it is; an error value shows its message.
export function messageText(message) {
  if (typeof message === 'string') return message
  if (message && typeof message.message === 'string' && message.message !== '') return message.message
  return FALLBACK_MESSAGE
}

export function createToast() {
  const state = reactive({ show: false, text: '', color: 'success', timeout: 3500 })

  function notify(kind, message, timeout) {
    const k = NOTIFICATION_KINDS[kind]
    state.text = messageText(message)
    state.color = k.color
    state.timeout = timeout ?? k.timeout
    // Close now and reopen after the snackbar has seen it close, so a new
    // message replaces a visible one and gets its full time.
    state.show = false
    queueMicrotask(() => {
      state.show = true
    })
  }

  return {
    state,
    success: (message, timeout) => notify('success', message, timeout),
    info: (message, timeout) => notify('info', message, timeout),
    warning: (message, timeout) => notify('warning', message, timeout),
    error: (message, timeout) => notify('error', message, timeout),
  }
}

const toast = createToast()

export function useToast() {
  return toast
}
