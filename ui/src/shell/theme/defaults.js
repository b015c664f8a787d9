// Component defaults of the page.
const field = {
  variant: 'outlined',
  density: 'compact',
  color: 'primary',
  hideDetails: 'auto',
}

export const componentDefaults = {
  IconBtn: { icon: true, color: 'default', variant: 'text', density: 'comfortable', VIcon: { size: 22 } },
  VBtn: { color: 'primary' },
  VBadge: { color: 'primary' },
  VCheckboxBtn: { color: 'primary' },
  VProgressCircular: { color: 'primary' },
  VAlert: { density: 'comfortable', VBtn: { color: undefined } },
  VChip: { size: 'small' },
  VExpansionPanel: { expandIcon: 'tabler-chevron-right', collapseIcon: 'tabler-chevron-right' },
  VExpansionPanelTitle: { expandIcon: 'tabler-chevron-right', collapseIcon: 'tabler-chevron-right' },
  VList: { density: 'comfortable', VCheckboxBtn: { density: 'compact' } },
  VPagination: { activeColor: 'primary', density: 'comfortable', variant: 'tonal' },
  VTabs: { color: 'primary', density: 'comfortable', showArrows: true },
  VTooltip: { location: 'top' },
  VCheckbox: { color: 'primary', density: 'comfortable', hideDetails: 'auto' },
  VRadioGroup: { color: 'primary', density: 'comfortable', hideDetails: 'auto' },
  VRadio: { density: 'comfortable', hideDetails: 'auto' },
  VTextField: { ...field },
  VSelect: { ...field, VChip: { color: 'primary', label: true } },
  VCombobox: { ...field, VChip: { color: 'primary', label: true } },
  VFileInput: { ...field },
  VTextarea: { ...field },
  VAutocomplete: {
    ...field,
    menuProps: { contentClass: 'app-autocomplete__content v-autocomplete__content' },
    VChip: { color: 'primary', label: true },
  },
  VSlider: { color: 'primary', trackColor: 'rgb(var(--v-theme-on-surface),0.06)', trackSize: 6, thumbSize: 7 },
  VRangeSlider: {
    color: 'primary',
    trackColor: 'rgb(var(--v-theme-on-surface),0.06)',
    trackSize: 6,
    thumbSize: 7,
    thumbLabel: true,
  },
  VRating: { color: 'warning' },
  VProgressLinear: { height: 12, roundedBar: true, rounded: true, bgColor: 'rgb(var(--v-theme-on-surface))' },
  VSwitch: { inset: true, color: 'primary' },
  VTimeline: { lineThickness: 1 },
  VDataTable: { VDataTableFooter: { VBtn: { density: 'comfortable', color: 'default' } } },
}

// The icon button is a named variant of the button.
export const componentAliases = { IconBtn: 'VBtn' }
