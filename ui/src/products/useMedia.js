// Photo addresses: a stored photo name becomes the address of the file in the
// media folder. The folder is asked for once and shared by every screen.
import { ref } from 'vue'
import { convertFileSrc } from '@/shell/bridge'
import { getDataPaths } from '@/backup/backupService'

const mediaDir = ref('')
let pending = null

function load() {
  if (pending || mediaDir.value) return
  pending = getDataPaths()
    .then(paths => {
      mediaDir.value = String(paths?.media_dir ?? '')
    })
    .catch(e => {
      console.error('Gagal membaca lokasi media:', e)
    })
    .finally(() => {
      // A failed load is forgotten, so the next screen asks again.
      pending = null
    })
}

// The address of a photo, or the empty text while the folder is unknown or
// when the name could leave the folder.
export function produkFotoUrl(file) {
  const name = String(file ?? '')
  const dir = mediaDir.value
  if (name === '' || dir === '' || name.includes('/') || name.includes('\\') || name.includes('..')) return ''
  const sep = dir.includes('\\') ? '\\' : '/'
  return convertFileSrc([dir, 'produk', name].join(sep))
}

export function useMedia() {
  load()
  return { mediaDir, produkFotoUrl }
}

// For tests: forget the folder and any pending load.
export function resetMedia() {
  mediaDir.value = ''
  pending = null
}
