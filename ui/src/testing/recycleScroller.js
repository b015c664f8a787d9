// The virtual scroller drawing every row at once: the test document has no
// layout to scroll. It tells, as the real one does with emit-update, which
// places are in view: all of them.
// Use: vi.mock('vue-virtual-scroller', () => import('@/testing/recycleScroller'))
import { defineComponent, h, onMounted, watch } from 'vue'

export const RecycleScroller = defineComponent({
  props: { items: Array, keyField: String },
  emits: ['update'],
  setup(props, { slots, emit }) {
    const tell = () => emit('update', 0, props.items.length)
    onMounted(tell)
    watch(() => props.items.length, tell)
    return () =>
      h('div', props.items.map((item, index) => h('div', { key: item?.[props.keyField] ?? index }, slots.default({ item, index }))))
  },
})
