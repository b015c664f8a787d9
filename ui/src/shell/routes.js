// The page's routes: path, name, screen (loaded on first use) and meta.
// `layout: 'blank'` frames a screen without navigation; an explicit `subject`
// overrides the route-name table of the permission rules; `ahead` asks what
// the screen asks first as soon as the screen may open, while it loads.
import { askHppFifoAhead } from '@/reports/hppFifoAhead'

const blank = { layout: 'blank', action: 'read', subject: 'Auth' }

export const customerDisplayRoute = {
  path: '/customer-display',
  name: 'customer-display',
  component: () => import('@/cashier/CustomerDisplayScreen.vue'),
}

// Every route framed by a layout, in the order the router registers them.
export const screenRoutes = [
  { path: '/dashboards/ecommerce', name: 'dashboards-ecommerce', component: () => import('@/reports/DashboardScreen.vue') },
  { path: '/penjualan/kasir', name: 'penjualan-kasir', component: () => import('@/cashier/KasirScreen.vue') },
  { path: '/penjualan/cek-harga', name: 'penjualan-cek-harga', component: () => import('@/cashier/CekHargaScreen.vue') },
  { path: '/penjualan/edit/:id', name: 'penjualan-edit-id', component: () => import('@/cashier/KasirScreen.vue'), props: true },
  { path: '/penjualan', name: 'penjualan', component: () => import('@/sales/RiwayatPenjualanScreen.vue') },
  { path: '/penjualan/retur', name: 'penjualan-retur', component: () => import('@/sales/ReturScreen.vue') },
  { path: '/pembelian', name: 'pembelian', component: () => import('@/purchasing/PembelianScreen.vue') },
  { path: '/pembelian/formpembelian', name: 'pembelian-Formpembelian', component: () => import('@/purchasing/FormpembelianScreen.vue') },
  { path: '/pembelian/tambah', name: 'pembelian-tambah', component: () => import('@/purchasing/FormpembelianScreen.vue') },
  { path: '/pembelian/edit/:id', name: 'pembelian-edit-id', component: () => import('@/purchasing/FormpembelianScreen.vue'), props: true },
  { path: '/keuangan/piutang', name: 'keuangan-piutang', component: () => import('@/purchasing/TagihanView.vue'), props: { jenis: 'piutang' } },
  { path: '/keuangan/hutang', name: 'keuangan-hutang', component: () => import('@/purchasing/TagihanView.vue'), props: { jenis: 'hutang' } },
  { path: '/keuangan/akuntansi', name: 'keuangan-akuntansi', component: () => import('@/reports/AkuntansiScreen.vue') },
  { path: '/laporan/penjualan', name: 'laporan-penjualan', component: () => import('@/reports/LaporanPenjualanScreen.vue') },
  { path: '/laporan/penjualan-detail', name: 'laporan-penjualan-detail', component: () => import('@/reports/LaporanPenjualanDetailScreen.vue') },
  { path: '/laporan/laba-kotor', name: 'laporan-laba-kotor', component: () => import('@/reports/LabaKotorScreen.vue') },
  { path: '/laporan/laba-rugi', name: 'laporan-laba-rugi', component: () => import('@/reports/LabaRugiScreen.vue') },
  {
    path: '/laporan/hpp-fifo',
    name: 'laporan-hpp-fifo',
    component: () => import('@/reports/HppFifoScreen.vue'),
    meta: { ahead: askHppFifoAhead },
  },
  { path: '/laporan/biaya', name: 'laporan-biaya', component: () => import('@/reports/BiayaScreen.vue') },
  { path: '/master/produk', name: 'master-produk', component: () => import('@/products/ProdukScreen.vue') },
  { path: '/master/produk/tambah', name: 'master-produk-tambah', component: () => import('@/products/ProdukFormScreen.vue') },
  { path: '/master/produk/edit/:id', name: 'master-produk-edit-id', component: () => import('@/products/ProdukFormScreen.vue'), props: true },
  { path: '/master/user', name: 'master-user', component: () => import('@/users/UserScreen.vue'), meta: { action: 'read', subject: 'User' } },
  { path: '/master/member', name: 'master-member', component: () => import('@/master/MemberScreen.vue') },
  { path: '/master/supplier', name: 'master-supplier', component: () => import('@/master/SupplierScreen.vue') },
  { path: '/master/kategorisatuan', name: 'master-kategorisatuan', component: () => import('@/master/KategoriSatuanScreen.vue') },
  { path: '/master/datapromo', name: 'master-datapromo', component: () => import('@/points/DataPromoScreen.vue') },
  { path: '/master/label', name: 'master-label', component: () => import('@/settings/LabelScreen.vue') },
  { path: '/stok/opname', name: 'stok-opname', component: () => import('@/stock/OpnameScreen.vue') },
  { path: '/stok/mutasi', name: 'stok-mutasi', component: () => import('@/stock/MutasiScreen.vue') },
  { path: '/stok/kartu', name: 'stok-kartu', component: () => import('@/stock/KartuStokScreen.vue') },
  { path: '/stok/riwayat-harga', name: 'stok-riwayat-harga', component: () => import('@/products/RiwayatHargaScreen.vue') },
  { path: '/point/setting', name: 'point-setting', component: () => import('@/points/PointSettingScreen.vue') },
  { path: '/point/hadiah', name: 'point-hadiah', component: () => import('@/points/HadiahScreen.vue') },
  { path: '/point/riwayat', name: 'point-riwayat', component: () => import('@/points/RiwayatPointScreen.vue') },
  { path: '/point/tukar-hadiah', name: 'point-tukar-hadiah', component: () => import('@/points/TukarHadiahScreen.vue') },
  { path: '/settings', name: 'settings', component: () => import('@/settings/SettingsScreen.vue') },
  { path: '/settings/backup', name: 'settings-backup', component: () => import('@/backup/BackupScreen.vue'), meta: { action: 'read', subject: 'Pengaturan' } },
  { path: '/settings/tentang', name: 'settings-tentang', component: () => import('@/about/TentangScreen.vue') },
  { path: '/setup', name: 'setup', component: () => import('@/users/SetupScreen.vue'), meta: { ...blank } },
  { path: '/login', name: 'login', component: () => import('@/users/LoginScreen.vue'), meta: { ...blank, redirectIfLoggedIn: true } },
  { path: '/forgot-password', name: 'forgot-password', component: () => import('@/users/ForgotPasswordScreen.vue'), meta: { ...blank, redirectIfLoggedIn: true } },
  { path: '/not-authorized', name: 'not-authorized', component: () => import('@/shell/NotAuthorizedScreen.vue'), meta: { ...blank } },
  { path: '/:all(.*)*', name: 'all', component: () => import('@/shell/NotFoundScreen.vue'), meta: { ...blank } },
]
