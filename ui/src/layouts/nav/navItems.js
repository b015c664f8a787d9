// The application menu: one ordered table that the side navigation shows and
// the menu search searches. Who sees an entry is decided by its `action` and
// `subject` through the permission object.

const link = (title, icon, to, subject) => ({
  title,
  ...(icon ? { icon: { icon } } : {}),
  to,
  action: 'read',
  subject,
})
const heading = (text, subject) => ({ heading: text, action: 'read', subject })

export const appNavItems = Object.freeze([
  link('Dashboard', 'tabler-smart-home', 'dashboards-ecommerce', 'Dashboard'),
  link('Kasir', 'tabler-shopping-cart-plus', 'penjualan-kasir', 'Kasir'),
  heading('Master Data', 'Master'),
  link('Member', 'tabler-user-star', 'master-member', 'Master'),
  link('Supplier', 'tabler-truck-delivery', 'master-supplier', 'Master'),
  link('Kategori & Satuan', 'tabler-category', 'master-kategorisatuan', 'Master'),
  link('Produk', 'tabler-package', 'master-produk', 'Master'),
  link('Cetak Label', 'tabler-barcode', 'master-label', 'Master'),
  link('promo', 'tabler-discount-2', 'master-datapromo', 'Master'),
  link('User', 'tabler-users', 'master-user', 'User'),
  heading('Transaksi', 'Kasir'),
  {
    title: 'Transaksi',
    icon: { icon: 'tabler-cash-register' },
    children: [
      link('Daftar pembelian', 'tabler-shopping-bag-search', 'pembelian', 'Pembelian'),
      link('pembelian', 'tabler-shopping-bag-plus', 'pembelian-Formpembelian', 'Pembelian'),
      link('Daftar Penjualan', 'tabler-shopping-cart-search', 'penjualan', 'RiwayatPenjualan'),
      link('Retur Penjualan', 'tabler-arrow-back-up', 'penjualan-retur', 'Retur'),
      link('Kasir', 'tabler-shopping-cart-plus', 'penjualan-kasir', 'Kasir'),
      link('Cek Harga', 'tabler-shopping-cart-plus', 'penjualan-cek-harga', 'CekHarga'),
      link('Riwayat Point', 'tabler-star-half-filled', 'point-riwayat', 'RiwayatPoint'),
      link('Tukar Hadiah', 'tabler-gift', 'point-tukar-hadiah', 'TukarHadiah'),
    ],
  },
  {
    title: 'Stok',
    icon: { icon: 'tabler-packages' },
    children: [
      link('Stok Opname', 'tabler-clipboard-check', 'stok-opname', 'Stok'),
      link('Mutasi Stok', 'tabler-arrows-exchange', 'stok-mutasi', 'Stok'),
      link('Riwayat Harga', 'tabler-timeline', 'stok-riwayat-harga', 'Stok'),
      link('Kartu Stok', 'tabler-list-search', 'stok-kartu', 'Stok'),
    ],
  },
  heading('Keuangan', 'Keuangan'),
  {
    title: 'Keuangan',
    icon: { icon: 'tabler-coin' },
    children: [
      link('Piutang Pelanggan', 'tabler-user-dollar', 'keuangan-piutang', 'Keuangan'),
      link('Akuntansi', 'tabler-book-2', 'keuangan-akuntansi', 'Keuangan'),
      link('Hutang Supplier', 'tabler-truck-delivery', 'keuangan-hutang', 'Keuangan'),
    ],
  },
  heading('Laporan', 'Laporan'),
  {
    title: 'Laporan',
    icon: { icon: 'tabler-report-analytics' },
    children: [
      link('Penjualan', 'tabler-receipt', 'laporan-penjualan', 'Laporan'),
      link('Penjualan Detail', 'tabler-list-details', 'laporan-penjualan-detail', 'Laporan'),
      link('Laba Kotor', 'tabler-chart-line', 'laporan-laba-kotor', 'Laporan'),
      link('Laba Bersih', 'tabler-scale', 'laporan-laba-rugi', 'Laporan'),
      link('HPP & Persediaan FIFO', 'tabler-stack-2', 'laporan-hpp-fifo', 'Laporan'),
      link('Biaya Operasional', 'tabler-wallet', 'laporan-biaya', 'Laporan'),
    ],
  },
  heading('Setting', 'Pengaturan'),
  {
    title: 'Setting',
    icon: { icon: 'tabler-settings' },
    children: [
      link('Pengaturan', null, 'settings', 'Pengaturan'),
      link('Tentang', 'tabler-info-circle', 'settings-tentang', 'Pengaturan'),
      link('Backup & Data', 'tabler-database-cog', 'settings-backup', 'Pengaturan'),
      link('Setting Point', 'tabler-settings-star', 'point-setting', 'PointSetting'),
      link('Hadiah Point', 'tabler-gift-card', 'point-hadiah', 'PointSetting'),
    ],
  },
])

// The icon a link or group shows when its entry has none.
export const DEFAULT_NAV_ICON = Object.freeze({ icon: 'tabler-circle', size: 10 })

export const isHeading = item => 'heading' in item
export const isGroup = item => Array.isArray(item.children)

// Whether an entry may be shown: a heading or link by its own pair; a group
// when one of its direct children may (and its own pair, when it has one).
export function canViewNavItem(ability, item) {
  if (isGroup(item)) {
    if (item.action && item.subject && !ability.can(item.action, item.subject)) return false
    return item.children.some(child => canViewNavItem(ability, child))
  }
  return ability.can(item.action, item.subject)
}

// The entries a user sees, groups holding only the children they may open.
export function visibleNavItems(ability, items = appNavItems) {
  return items
    .filter(item => canViewNavItem(ability, item))
    .map(item => (isGroup(item) ? { ...item, children: visibleNavItems(ability, item.children) } : item))
}

// The route names of a group's links, nested groups included.
export function linkRoutes(item) {
  if (!isGroup(item)) return item.to ? [item.to] : []
  return item.children.flatMap(linkRoutes)
}

// The two entries of the horizontal menu: the first two rows of the table.
export const horizontalNavItems = Object.freeze(appNavItems.slice(0, 2))
