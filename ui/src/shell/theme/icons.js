// Icons: the whole Tabler set and the page's own "custom" set, carried in the
// bundle and rendered offline, so no icon is ever fetched.
import { defineComponent, h } from 'vue'
import { Icon, addCollection } from '@iconify/vue/offline'
import tabler from '@iconify-json/tabler/icons.json'
import { customIcons } from './customIcons'

addCollection(tabler)
addCollection(customIcons)

// "tabler-smart-home" -> "tabler:smart-home": the prefix is the set's name.
export function iconifyName(name) {
  if (typeof name !== 'string') return ''
  const at = name.indexOf('-')
  return at > 0 ? `${name.slice(0, at)}:${name.slice(at + 1)}` : name
}

// The icon-set component for the component set: renders `icon` inside `tag`.
export const IconifyIcon = defineComponent({
  name: 'IconifyIcon',
  props: {
    icon: { type: [String, Array, Object], default: '' },
    tag: { type: String, default: 'i' },
  },
  setup(props) {
    return () => h(props.tag, null, [h(Icon, { icon: iconifyName(props.icon) })])
  },
})

export const iconAliases = Object.freeze({
  collapse: 'tabler-chevron-up',
  complete: 'tabler-check',
  cancel: 'tabler-x',
  close: 'tabler-x',
  delete: 'tabler-x',
  clear: 'tabler-x',
  success: 'tabler-circle-check',
  info: 'tabler-info-circle',
  warning: 'tabler-alert-circle',
  error: 'tabler-x',
  prev: 'tabler-chevron-left',
  next: 'tabler-chevron-right',
  checkboxOn: 'custom-checked-checkbox',
  checkboxOff: 'custom-unchecked-checkbox',
  checkboxIndeterminate: 'custom-indeterminate-checkbox',
  delimiter: 'tabler-circle',
  sort: 'tabler-arrow-up',
  sortAsc: 'tabler-arrow-up',
  sortDesc: 'tabler-arrow-down',
  expand: 'tabler-chevron-down',
  menu: 'tabler-menu-2',
  subgroup: 'tabler-caret-down',
  dropdown: 'tabler-chevron-down',
  radioOn: 'custom-checked-radio',
  radioOff: 'custom-unchecked-radio',
  edit: 'tabler-pencil',
  ratingEmpty: 'custom-star-empty',
  ratingFull: 'custom-star-fill',
  ratingHalf: 'custom-star-half',
  loading: 'tabler-refresh',
  first: 'tabler-player-skip-back',
  last: 'tabler-player-skip-forward',
  unfold: 'tabler-arrows-move-vertical',
  file: 'tabler-paperclip',
  plus: 'tabler-plus',
  minus: 'tabler-minus',
  // Aliases the component set also asks for, so none falls outside the sets carried.
  calendar: 'tabler-calendar',
  treeviewCollapse: 'tabler-chevron-down',
  treeviewExpand: 'tabler-chevron-right',
  tableGroupCollapse: 'tabler-chevron-down',
  tableGroupExpand: 'tabler-chevron-right',
  eyeDropper: 'tabler-color-picker',
  upload: 'tabler-upload',
  color: 'tabler-palette',
  command: 'tabler-command',
  ctrl: 'tabler-chevron-up',
  space: 'tabler-space',
  shift: 'tabler-arrow-big-up',
  alt: 'tabler-alt',
  enter: 'tabler-corner-down-left',
  arrowup: 'tabler-arrow-up',
  arrowdown: 'tabler-arrow-down',
  arrowleft: 'tabler-arrow-left',
  arrowright: 'tabler-arrow-right',
  backspace: 'tabler-backspace',
  play: 'tabler-player-play',
  pause: 'tabler-player-pause',
  fullscreen: 'tabler-maximize',
  fullscreenExit: 'tabler-minimize',
  volumeHigh: 'tabler-volume',
  volumeMedium: 'tabler-volume-2',
  volumeLow: 'tabler-volume-3',
  volumeOff: 'tabler-volume-off',
  search: 'tabler-search',
})
