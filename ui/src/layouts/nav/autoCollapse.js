// The wide screens (cashier and purchase forms) collapse the side navigation
// while they are open; leaving them brings the owner's choice back. The
// collapse is the screen's, never stored as the owner's choice (see
// holdNavCollapsed in the layout preferences).
export const AUTO_COLLAPSE_ROUTES = Object.freeze(['penjualan-kasir', 'pembelian-Formpembelian', 'pembelian-tambah'])

// `prefs` holds the menu (holdNavCollapsed, releaseNav); the answer takes
// each route name entered.
export function useAutoCollapse(prefs) {
  return name => {
    if (AUTO_COLLAPSE_ROUTES.includes(name)) prefs.holdNavCollapsed()
    else prefs.releaseNav()
  }
}
