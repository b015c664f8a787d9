// The light and dark colour themes of the page.
import { readableFill, readableShade, shadeBehind } from '@/shell/color'
import { DEFAULT_PRIMARY } from './preferences'

const LIGHT_SURFACE = '#FFFFFF'
const LIGHT_BACKGROUND = '#F8F7FA'
const DARK_SURFACE = '#2F3349'
// The grounds a readable shade is made for: of the surface and the page's
// background, the one nearer in lightness to the shade (the page's on light,
// the surface on dark).
const LIGHT_GROUND = LIGHT_BACKGROUND
const DARK_GROUND = DARK_SURFACE

// Dark text on a fill too light for white, as the light theme writes.
const DARK_TEXT = '#2F2B3D'
// The far end of the brand's gradient on a filled button under the glass.
const GLOW = '#8A7BFF'

// A colour, the fill of a button of that colour and the text on the fill
// (`on-` of the colour, which also writes on its other fills).
function filled(name, color) {
  const { fill, text } = readableFill(color, DARK_TEXT)
  return { [name]: color, [`filled-${name}`]: fill, [`on-${name}`]: text }
}

const accents = {
  ...filled('secondary', '#A8AAAE'),
  ...filled('success', '#28C76F'),
  ...filled('info', '#00CFE8'),
  ...filled('warning', '#FF9F43'),
  ...filled('error', '#EA5455'),
}

// Notices: a deep shade of each accent behind white text (6.5:1 or better),
// the same in both themes.
const notices = {
  'notice-success': '#17693C',
  'on-notice-success': '#fff',
  'notice-info': '#006573',
  'on-notice-info': '#fff',
  'notice-warning': '#8F4700',
  'on-notice-warning': '#fff',
  'notice-error': '#B42526',
  'on-notice-error': '#fff',
}

// The text of a tonal alert or of a button that writes in its colour,
// readable on its own tint over the theme's surface: deep shades on light,
// bright ones on dark.
const tonalLight = {
  'tonal-secondary': readableShade(accents.secondary, LIGHT_GROUND),
  'tonal-success': '#17693C',
  'tonal-info': '#006573',
  'tonal-warning': '#8F4700',
  'tonal-error': '#B42526',
}

const tonalDark = {
  'tonal-secondary': readableShade(accents.secondary, DARK_GROUND),
  'tonal-success': '#48DA89',
  'tonal-info': '#3FDCEF',
  'tonal-warning': '#FFB26B',
  'tonal-error': '#FFADAD',
}

const opacities = {
  'hover-opacity': 0.04,
  'focus-opacity': 0.12,
  'selected-opacity': 0.06,
  'activated-opacity': 0.16,
  'pressed-opacity': 0.14,
  'dragged-opacity': 0.1,
  'disabled-opacity': 0.42,
  'border-opacity': 0.16,
  'high-emphasis-opacity': 0.78,
  'medium-emphasis-opacity': 0.68,
  'switch-checked-disabled-opacity': 0.3,
}

const greys = (values) =>
  Object.fromEntries([50, 100, 200, 300, 400, 500, 600, 700, 800, 900].map((n, i) => [`grey-${n}`, values[i]]))

// The brand colour of a theme with its readable shade, its button fill, the
// text on it and the fill's glow under the glass; the customizer sets them all
// when the colour is changed.
export function primaryColors(color, dark) {
  const colors = filled('primary', color)
  return {
    ...colors,
    'tonal-primary': readableShade(color, dark ? DARK_GROUND : LIGHT_GROUND),
    'filled-primary-glow': shadeBehind(GLOW, colors['on-primary']),
  }
}

export function buildThemes({ lightPrimary = DEFAULT_PRIMARY, darkPrimary = DEFAULT_PRIMARY } = {}) {
  return {
    light: {
      dark: false,
      colors: {
        ...accents,
        ...primaryColors(lightPrimary, false),
        ...notices,
        ...tonalLight,
        background: LIGHT_BACKGROUND,
        'on-background': '#2F2B3D',
        surface: LIGHT_SURFACE,
        'on-surface': '#2F2B3D',
        ...greys(['#FAFAFA', '#F5F5F5', '#EEEEEE', '#E0E0E0', '#BDBDBD', '#9E9E9E', '#757575', '#616161', '#424242', '#212121']),
        'perfect-scrollbar-thumb': '#DBDADE',
        'skin-bordered-background': '#fff',
        'skin-bordered-surface': '#fff',
      },
      variables: {
        'code-color': '#d400ff',
        'overlay-scrim-background': '#4C4E64',
        'overlay-scrim-opacity': 0.5,
        'tooltip-background': '#4A5072',
        'border-color': '#2F2B3D',
        'shadow-key-umbra-color': '#2F2B3D',
        'switch-opacity': 0.2,
        'switch-disabled-track-opacity': 0.3,
        'switch-disabled-thumb-opacity': 0.4,
        ...opacities,
      },
    },
    dark: {
      dark: true,
      colors: {
        ...accents,
        ...primaryColors(darkPrimary, true),
        ...notices,
        ...tonalDark,
        background: '#25293C',
        'on-background': '#D0D4F1',
        surface: DARK_SURFACE,
        'on-surface': '#D0D4F1',
        ...greys(['#26293A', '#2F3349', '#26293A', '#4A5072', '#5E6692', '#7983BB', '#AAB3DE', '#B6BEE3', '#CFD3EC', '#E7E9F6']),
        'perfect-scrollbar-thumb': '#4A5072',
        'skin-bordered-background': '#2f3349',
        'skin-bordered-surface': '#2f3349',
      },
      variables: {
        'code-color': '#d400ff',
        'overlay-scrim-background': '#101121',
        'overlay-scrim-opacity': 0.6,
        'tooltip-background': '#5E6692',
        'border-color': '#D0D4F1',
        'shadow-key-umbra-color': '#0F1422',
        'switch-opacity': 0.4,
        'switch-disabled-track-opacity': 0.4,
        'switch-disabled-thumb-opacity': 0.8,
        ...opacities,
      },
    },
  }
}
