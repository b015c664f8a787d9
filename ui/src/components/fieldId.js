// The id that ties a wrapper's label to its field: the caller's id or, without
// one, the label text and five random base-36 characters.
export function fieldId(prefix, id, label, random = Math.random) {
  if (id) return `${prefix}${id}`
  if (!label) return undefined
  const suffix = Array.from({ length: 5 }, () => Math.floor(random() * 36).toString(36)).join('')
  return `${prefix}${label}-${suffix}`
}
