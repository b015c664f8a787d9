// The theme after `current` in the switcher's list; after the last, the first.
export function nextTheme(names, current) {
  const at = names.indexOf(current)
  return names[(at + 1) % names.length]
}
