// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import { defineComponent, h } from 'vue'
import { buttonByText, mountWithVuetify } from '@/testing/mountWithVuetify'

// The shell's own look is under test here, not the update check that a
// desktop window starts: keep it from reaching for a program that is not there.
vi.mock('@/shell/bridge', async importOriginal => ({ ...(await importOriginal()), isDesktopShell: () => false }))

let wrapper
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  localStorage.clear()
})

// A fresh page: the preferences are read once per page, as at a start.
async function mountApp() {
  vi.resetModules()
  const { default: App } = await import('./App.vue')
  const { createAppVuetify } = await import('@/shell/theme/appearance')
  const { useToast } = await import('@/shell/notifications')
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [{ path: '/', component: defineComponent({ render: () => h('p', { id: 'screen' }, 'Layar') }) }],
  })
  await router.push('/')
  wrapper = mountWithVuetify(App, { vuetify: createAppVuetify(), global: { plugins: [router] } })
  await flushPromises()
  return { toast: useToast() }
}

describe('App', () => {
  it('shows the current route and exposes the primary colour to style sheets', async () => {
    await mountApp()
    expect(document.querySelector('#screen').textContent).toBe('Layar')
    expect(document.querySelector('.v-application').getAttribute('style')).toContain('--v-global-theme-primary: 115,103,240')
  })

  it('shows a notification in the one snackbar until "Tutup" closes it', async () => {
    const { toast } = await mountApp()
    toast.error({ message: 'Stok tidak cukup' })
    await flushPromises()
    const snackbar = document.querySelector('.v-snackbar')
    expect(snackbar.textContent).toContain('Stok tidak cukup')
    expect(snackbar.querySelector('.bg-notice-error')).not.toBeNull()
    buttonByText('Tutup').click()
    await flushPromises()
    expect(toast.state.show).toBe(false)
  })

  it('writes the loading-screen colours of the theme shown', async () => {
    localStorage.setItem('ORVEN POS-theme', 'dark')
    await mountApp()
    expect(localStorage.getItem('ORVEN POS-initial-loader-bg')).toBe('#2F3349')
    expect(localStorage.getItem('ORVEN POS-initial-loader-color')).toBe('#7367F0')
  })
})
