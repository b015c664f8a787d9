// The layout configuration: the values a fresh start uses before any stored
// preference replaces them.
import { h } from 'vue'
import { IconifyIcon } from './icons'
import logo from '@/assets/images/orven-logo.svg'

export const APP_TITLE = 'ORVEN POS'

export const themeConfig = Object.freeze({
  app: {
    title: APP_TITLE,
    logo: h('img', {
      src: logo,
      alt: 'Orven POS',
      style: 'display:block; block-size:64px; inline-size:auto;',
    }),
    contentWidth: 'boxed',
    contentLayoutNav: 'vertical',
    overlayNavFromBreakpoint: 1280,
    enableI18n: true,
    theme: 'system',
    isRtl: false,
    skin: 'default',
    routeTransition: 'app-transition-fade',
    iconRenderer: IconifyIcon,
  },
  navbar: { type: 'sticky', navbarBlur: true },
  footer: { type: 'static' },
  verticalNav: {
    isVerticalNavCollapsed: false,
    defaultNavItemIconProps: { icon: 'tabler-circle', size: 10 },
    isVerticalNavSemiDark: false,
  },
  horizontalNav: { type: 'sticky', transition: 'slide-y-reverse-transition' },
  icons: {
    chevronDown: { icon: 'tabler-chevron-down' },
    chevronRight: { icon: 'tabler-chevron-right', size: 18 },
    close: { icon: 'tabler-x' },
    verticalNavPinned: { icon: 'tabler-circle-dot' },
    verticalNavUnPinned: { icon: 'tabler-circle' },
    sectionTitlePlaceholder: { icon: 'tabler-separator' },
  },
})

export const layoutConfig = themeConfig

export const PRODUCT_LOGO_URL = logo
