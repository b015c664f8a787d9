// Matching of the menu search: the suggestion groups built from the menu a
// user may open, and the items whose titles hold the query.
import { appNavItems, isGroup, isHeading } from './navItems'

const iconName = icon => (icon && typeof icon === 'object' ? icon.icon : icon)

export function searchSuggestionGroups(ability, items = appNavItems) {
  const menu = { title: 'Menu', content: [] }
  const groups = []
  for (const item of items) {
    if (isHeading(item)) continue
    if (isGroup(item)) {
      const content = item.children
        .filter(child => child.to && ability.can(child.action, child.subject))
        .map(child => ({
          icon: iconName(child.icon) || iconName(item.icon) || 'tabler-circle',
          title: child.title,
          url: { name: child.to },
        }))
      if (content.length) groups.push({ title: item.title, content })
    } else if (item.to && ability.can(item.action, item.subject)) {
      menu.content.push({ icon: iconName(item.icon) || 'tabler-circle', title: item.title, url: { name: item.to } })
    }
  }
  return menu.content.length ? [menu, ...groups] : groups
}

export const flatSearchItems = groups => groups.flatMap(g => g.content)

export const noDataSuggestions = flat => flat.slice(0, 3)

// Titles holding the trimmed, lower-cased query, in list order.
export function searchResults(flat, query) {
  const q = String(query ?? '').trim().toLowerCase()
  if (q === '') return []
  return flat.filter(item => item.title.toLowerCase().includes(q))
}
