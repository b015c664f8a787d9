// What the field rules of every form share. A rule returns true or its message,
// as the form fields expect; the native commands still decide every rule.

// A field's value as text: a missing value is empty.
export const asText = value => (value === null || value === undefined ? '' : String(value))

// Something other than spaces must be typed.
export const required = value => asText(value).trim() !== '' || 'Wajib diisi'
