// The wide screens (cashier and purchase forms) collapse the side navigation
// while they are open; leaving them brings the earlier setting back.
export const AUTO_COLLAPSE_ROUTES = Object.freeze(['penjualan-kasir', 'pembelian-Formpembelian', 'pembelian-tambah'])

// `collapsed` is the stored preference (a writable ref); the answer takes
// each route name entered.
export function useAutoCollapse(collapsed) {
  let saved = null
  return name => {
    if (AUTO_COLLAPSE_ROUTES.includes(name)) {
      if (saved === null) {
        saved = collapsed.value
        collapsed.value = true
      }
    } else if (saved !== null) {
      collapsed.value = saved
      saved = null
    }
  }
}
