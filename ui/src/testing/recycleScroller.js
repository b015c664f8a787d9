// The virtual scroller drawing every row at once: the test document has no
// layout to scroll. Use: vi.mock('vue-virtual-scroller', () => import('@/testing/recycleScroller'))
import { defineComponent, h } from 'vue'

export const RecycleScroller = defineComponent({
  props: { items: Array, keyField: String },
  setup(props, { slots }) {
    return () =>
      h('div', props.items.map((item, index) => h('div', { key: item[props.keyField] }, slots.default({ item, index }))))
  },
})
