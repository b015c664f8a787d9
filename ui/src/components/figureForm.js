// A screen holding figure fields goes on only while none of them shows a
// refusal. The screen calls `useFigureForm` in its setup and asks
// `figuresValid` before it saves; every figure field drawn inside it (in its
// dialogs and child components too) joins it.
import { inject, onBeforeUnmount, provide } from 'vue'

const FIGURE_FORM = Symbol('figure form')

export function useFigureForm() {
  const fields = new Set()
  provide(FIGURE_FORM, fields)
  return { figuresValid: () => [...fields].every(readable => readable()) }
}

// Called by the figure field: `readable` says whether its text is a figure.
export function joinFigureForm(readable) {
  const fields = inject(FIGURE_FORM, null)
  if (!fields) return
  fields.add(readable)
  onBeforeUnmount(() => fields.delete(readable))
}
