// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { ref } from 'vue'
import { invoke } from '@/shell/bridge'
import { answerCommands } from '@/testing/fakeProgram'
import { buttonByText, mountWithVuetify } from '@/testing/mountWithVuetify'
import BackupReminder from './BackupReminder.vue'

vi.mock('@/shell/bridge', () => ({ invoke: vi.fn() }))
const auth = { isAdmin: ref(true) }
vi.mock('@/shell/session', () => ({ useAuth: () => auth }))
const push = vi.fn()
vi.mock('vue-router', () => ({ useRouter: () => ({ push }) }))

const OLD = { last_backup_at: '2026-12-01 08:00:00', days_since: 13, backup_count: 2, retensi: 14, stale: true }

let answers
let wrapper
beforeEach(() => {
  vi.clearAllMocks()
  auth.isAdmin.value = true
  answers = { db_backup_status: OLD }
  answerCommands(invoke, answers)
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

const card = () => document.querySelector('[data-test="backup-reminder"]')

async function show() {
  wrapper = mountWithVuetify(BackupReminder)
  await flushPromises()
}

describe('backup reminder on the dashboard', () => {
  it.each([
    [OLD, 'Backup terakhir 13 hari lalu (2026-12-01 08:00:00). Sebaiknya buat backup baru.'],
    [
      { ...OLD, last_backup_at: null, days_since: null },
      'Belum pernah ada backup. Tanpa server, data toko hanya ada di PC ini — buat backup sekarang.',
    ],
    [{ ...OLD, days_since: 2, stale: false }, null],
    [new Error('database is locked'), null],
  ])('for an Admin with the status %o shows %s', async (status, line) => {
    answers.db_backup_status = status
    await show()
    expect(invoke.mock.calls).toEqual([['db_backup_status', {}]])
    expect(document.querySelector('[data-test="backup-reminder-text"]')?.textContent ?? null).toBe(line)
  })

  it('hides on "Nanti" and leads to the backup page', async () => {
    await show()
    buttonByText('Buka Backup & Data').click()
    expect(push).toHaveBeenCalledWith({ name: 'settings-backup' })
    buttonByText('Nanti').click()
    await flushPromises()
    expect(card()).toBeNull()
  })

  it('never asks anything for a Kasir', async () => {
    auth.isAdmin.value = false
    await show()
    expect(invoke).not.toHaveBeenCalled()
    expect(card()).toBeNull()
  })
})
