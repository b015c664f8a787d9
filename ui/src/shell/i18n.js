// Message lookup for the menu titles: a title is its own key, and only the
// titles listed here read differently.
import { createI18n } from 'vue-i18n'

export const messages = {
  en: {
    Transaksi: 'Transaction',
  },
}

export function createAppI18n() {
  return createI18n({ legacy: false, locale: 'en', fallbackLocale: 'en', messages, missingWarn: false, fallbackWarn: false })
}
