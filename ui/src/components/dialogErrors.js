// What the dialogs show when their callback fails, and when "Void" may be pressed.

export function failureText(error, fallback) {
  if (typeof error === 'string') return error
  if (error && typeof error === 'object' && typeof error.message === 'string' && error.message !== '') return error.message
  return fallback
}

export const VOID_REASON_MIN = 3
export const VOID_REASON_MAX = 200

export function voidReasonReady(reason) {
  return String(reason ?? '').trim().length >= VOID_REASON_MIN
}
