// Where the page's scroll-to-top button may stand: it floats over the page,
// so it rises above any control of the page it would cover at its home in
// the lower end corner (a form's save button at the end of a long form), and
// hides while no spot in the lower half of the window is clear, so it never
// lies over a control a person means to press.

// The controls of the page a floating button must leave clear.
export const CONTROLS =
  'button, a[href], input, select, textarea, [role="button"], [role="tab"], [tabindex]:not([tabindex="-1"]), .v-field'

// The space kept between the button and a control, in pixels.
export const GAP = 8

// How far (in pixels) the button rises from `home` (its rectangle at rest:
// { left, right, top, bottom }) to cover none of `controls` (rectangles),
// rising at most `most`; null when no such spot is clear.
export function clearLift(home, controls, most) {
  const column = controls.filter(c => c.right > home.left - GAP && c.left < home.right + GAP && c.bottom > c.top)
  let lift = 0
  for (;;) {
    const top = home.top - lift - GAP
    const bottom = home.bottom - lift + GAP
    const covered = column.filter(c => c.bottom > top && c.top < bottom)
    if (covered.length === 0) return lift
    // Stand just above the highest control it would cover here.
    lift = home.bottom - Math.min(...covered.map(c => c.top)) + GAP
    if (lift > most) return null
  }
}
