import { describe, expect, it } from 'vitest'
import tabler from '@iconify-json/tabler/icons.json'
import { iconAliases, iconifyName } from './icons'
import { customIcons } from './customIcons'
import { componentDefaults } from './defaults'

// Every icon the shell names must be carried: a missing one would be asked of the network.
function carried(name) {
  const [prefix, icon] = iconifyName(name).split(':')
  const set = { tabler, custom: customIcons }[prefix]
  return Boolean(set && (set.icons[icon] || set.aliases?.[icon]))
}

const shellIcons = [
  'tabler-device-laptop',
  'tabler-sun-high',
  'tabler-moon',
  'tabler-database-off',
  'tabler-ban',
  'tabler-circle',
  'tabler-circle-dot',
  'tabler-chevron-down',
  'tabler-chevron-right',
  'tabler-x',
  'tabler-separator',
]

describe('icons', () => {
  it.each(Object.entries(iconAliases))('alias %s names a carried icon (%s)', (_, name) => {
    expect(carried(name)).toBe(true)
  })

  it.each(shellIcons)('%s is carried', name => {
    expect(carried(name)).toBe(true)
  })

  it('carries the icons of the component defaults', () => {
    expect(carried(componentDefaults.VExpansionPanel.expandIcon)).toBe(true)
  })

  it.each([
    ['tabler-smart-home', 'tabler:smart-home'],
    ['custom-checked-checkbox', 'custom:checked-checkbox'],
    ['plain', 'plain'],
    [undefined, ''],
  ])('%s is looked up as %s', (name, lookup) => {
    expect(iconifyName(name)).toBe(lookup)
  })
})
