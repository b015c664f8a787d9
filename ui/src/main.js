import '@fontsource/public-sans/latin-400.css'
import '@fontsource/public-sans/latin-500.css'
import '@fontsource/public-sans/latin-600.css'
import '@fontsource/public-sans/latin-700.css'
import 'vuetify/styles'
import '@/styles/app.css'
import { createApp } from 'vue'
import { abilitiesPlugin } from '@casl/vue'
import { connectEvents } from '@/shell/bridge'
import App from './App.vue'
import { ABILITIES_KEY, GUEST_RULES, canOpen, readStoredUser, rulesForLevel } from '@/shell/access'
import { appAbility } from '@/shell/appAbility'
import { installFocusReturn } from '@/shell/focus'
import { createGuard } from '@/shell/guard'
import { createAppRouter } from '@/shell/router'
import { warmScreens } from '@/shell/screenWarmup'
import { checkSetupNeeded } from '@/shell/setupStatus'
import { createAppI18n } from '@/shell/i18n'
import { createAppVuetify, layoutPlugin } from '@/shell/theme/appearance'
import { useGlass } from '@/shell/glass/glass'
import '@/shell/glass/glass.css'

const storage = window.localStorage
const readUser = () => readStoredUser(storage)

try {
  storage.removeItem(ABILITIES_KEY)
} catch {
  // Nothing is ever read from it.
}

const stored = readUser()
appAbility.update(stored ? rulesForLevel(stored.level) : [...GUEST_RULES])

const router = createAppRouter({
  readUser,
  guard: createGuard({ checkSetupNeeded, readUser, ability: appAbility }),
})

warmScreens(router, { mayOpen: route => canOpen(appAbility, route) })

// Every dialog gives the focus back to the control that opened it.
installFocusReturn(document)

const glass = useGlass()
glass.apply()
glass.installGlassRouterHook(router)

createApp(App)
  .use(createAppVuetify())
  .use(router)
  .use(layoutPlugin)
  .use(createAppI18n())
  .use(abilitiesPlugin, appAbility, { useGlobalProperties: true })
  .mount('#app')

connectEvents()
