// The shop's name and logo as the navigation and the labels show them.
import { ref } from 'vue'
import { convertFileSrc } from './bridge'
import { getAllSettings } from '@/settings/settingService'

export const DEFAULT_BRAND_NAME = 'ORVEN POS'

export function createBrand({ loadSettings, assetUrl }) {
  const nama = ref('')
  const logoUrl = ref('')

  async function refreshBrand() {
    let rows
    try {
      rows = await loadSettings()
    } catch {
      return // keep what is shown; the fallbacks cover an empty brand
    }
    const row = Array.isArray(rows) ? rows[0] : undefined
    const name = row?.nama_perusahaan
    nama.value = typeof name === 'string' ? name.trim() : ''
    const path = row?.path_logo
    logoUrl.value = typeof path === 'string' && path !== '' ? assetUrl(path) : ''
  }

  function logoGagal() {
    logoUrl.value = ''
  }

  return { nama, logoUrl, logoGagal, refreshBrand }
}

const brand = createBrand({ loadSettings: getAllSettings, assetUrl: convertFileSrc })

export function useBrand() {
  return { nama: brand.nama, logoUrl: brand.logoUrl, logoGagal: brand.logoGagal }
}

export const refreshBrand = () => brand.refreshBrand()
