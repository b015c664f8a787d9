// A virtual scroller that draws every row at once: the test document has no
// layout to scroll. Use as vi.mock('vue-virtual-scroller', () => import('@/testing/fakeScroller')).
import { defineComponent, h } from 'vue'

export const RecycleScroller = defineComponent({
  props: { items: Array, keyField: String },
  setup(props, { slots }) {
    return () => h('div', props.items.map((item, index) => h('div', { key: item[props.keyField] }, slots.default({ item, index }))))
  },
})
