// Whether the window is scrolled further down than `threshold` pixels.
import { onBeforeUnmount, onMounted, ref } from 'vue'

export function useWindowScrolled(threshold) {
  const scrolled = ref(false)
  const update = () => {
    scrolled.value = window.scrollY > threshold
  }
  onMounted(() => {
    update()
    window.addEventListener('scroll', update, { passive: true })
  })
  onBeforeUnmount(() => window.removeEventListener('scroll', update))
  return scrolled
}
