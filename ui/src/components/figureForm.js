// A screen holding figure and date fields goes on only while none of them
// names a refusal or a missing value. The screen calls `useFigureForm` in its
// setup and asks `figuresValid` before it saves; every figure and date field
// drawn inside it (in its dialogs and child components too) joins it with
// what it names, the same check the component set's form reads, so a field
// shown red blocks its save wherever it is drawn.
import { inject, onBeforeUnmount, provide } from 'vue'

const FIGURE_FORM = Symbol('figure form')

export function useFigureForm() {
  const fields = new Set()
  provide(FIGURE_FORM, fields)
  return { figuresValid: () => [...fields].every(readable => readable()) }
}

// Called by the figure and date fields: `readable` says whether the field
// names nothing (no refusal, no missing value).
export function joinFigureForm(readable) {
  const fields = inject(FIGURE_FORM, null)
  if (!fields) return
  fields.add(readable)
  onBeforeUnmount(() => fields.delete(readable))
}
