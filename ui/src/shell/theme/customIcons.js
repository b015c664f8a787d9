// The page's own icons: check boxes, radios and rating stars.
const box = '<rect x="3.5" y="3.5" width="17" height="17" rx="3.5" fill="none" stroke="currentColor" stroke-width="1.6"/>'

export const customIcons = {
  prefix: 'custom',
  width: 24,
  height: 24,
  icons: {
    'unchecked-checkbox': { body: box },
    'checked-checkbox': {
      body:
        '<rect x="3" y="3" width="18" height="18" rx="4" fill="currentColor"/>' +
        '<path d="M7.5 12.2l3 3 6-6.4" fill="none" stroke="#fff" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>',
    },
    'indeterminate-checkbox': {
      body:
        '<rect x="3" y="3" width="18" height="18" rx="4" fill="currentColor"/>' +
        '<path d="M8 12h8" stroke="#fff" stroke-width="2" stroke-linecap="round"/>',
    },
    'unchecked-radio': {
      body: '<circle cx="12" cy="12" r="8.5" fill="none" stroke="currentColor" stroke-width="1.6"/>',
    },
    'checked-radio': {
      body:
        '<circle cx="12" cy="12" r="9" fill="currentColor"/>' + '<circle cx="12" cy="12" r="3.5" fill="#fff"/>',
    },
    'star-empty': {
      body:
        '<path d="M12 3.5l2.6 5.3 5.9.9-4.2 4.1 1 5.8L12 16.9l-5.3 2.7 1-5.8-4.2-4.1 5.9-.9z" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linejoin="round"/>',
    },
    'star-fill': {
      body: '<path d="M12 3.5l2.6 5.3 5.9.9-4.2 4.1 1 5.8L12 16.9l-5.3 2.7 1-5.8-4.2-4.1 5.9-.9z" fill="currentColor"/>',
    },
    'star-half': {
      body:
        '<path d="M12 3.5v13.4l-5.3 2.7 1-5.8-4.2-4.1 5.9-.9z" fill="currentColor"/>' +
        '<path d="M12 3.5l2.6 5.3 5.9.9-4.2 4.1 1 5.8L12 16.9" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linejoin="round"/>',
    },
  },
}
