// The rules the page's own sources keep, checked by a test over every file:
// a subsystem's service module names its commands and no answer's list is
// drawn whole, so a second way to do either is refused where it is written.
// The rules of figures, dates, the focus and dialogs read what the compiler
// sees, and are checked by pageStructure; the homes they allow are named here.
import { unboundedAnswerLists } from './answerLists'

// The only homes of what the rules refuse elsewhere.
export const FIGURE_FIELD = '/src/components/FigureField.vue'
export const FOCUS_MODULE = '/src/shell/focus.js'
// The in-page file picker is a dialog drawn outside the page's components;
// it moves the focus among its own entries only.
export const FILE_PICKER = '/src/shell/pathDialog.js'

export const PAGE_RULES = '/src/shell/pageRules.js'
// The page's one list of an answer's rows, the only home of a virtual list.
export const ANSWER_LIST_COMPONENT = '/src/components/AnswerList.vue'
// A subsystem's service module (src/<subsystem>/<name>Service.js): the one
// place each command is named.
export const SERVICE_MODULE = /^\/src\/[^/]+\/[a-zA-Z]+Service\.js$/

const RULES = [
  {
    what: 'a command named outside its service module (add it to the subsystem\'s service module)',
    // The names of the command table; "db_path" is a field of the data paths.
    find: text =>
      [...text.matchAll(/(["'`])(?!db_path\1)(?:db|get|print|open|app|bt|close)_[a-z0-9_]+\1/g)].map(m => m.index),
    home: [SERVICE_MODULE],
  },
  {
    what: 'an answer\'s list drawn whole (draw it in AnswerList, or say why it stays short: <!-- drawn whole: ... -->)',
    find: (text, path, sources) => (/\.(vue|js)$/.test(path) ? unboundedAnswerLists(text, { path, sources }) : []),
    home: [],
  },
  {
    what: 'a virtual list outside the one list component (use AnswerList)',
    find: text =>
      [
        ...text.matchAll(
          /from\s+['"]vue-virtual-scroller['"]|<(?:RecycleScroller|DynamicScroller|VVirtualScroll|v-virtual-scroll|VDataTableVirtual|v-data-table-virtual)\b|\bimport\s*\{[^}]*\b(?:VVirtualScroll|VDataTableVirtual)\b/g,
        ),
      ].map(m => m.index),
    home: [ANSWER_LIST_COMPONENT, PAGE_RULES, '/src/shell/answerLists.js'],
  },
]

// The rules a source breaks: [{ what, line }], empty when it keeps them.
// `sources` (path -> text of every page source) lets an answer be followed
// through the page's composables.
export function brokenRules(path, text, sources) {
  if (path === PAGE_RULES) return []
  const atHome = rule => rule.home.some(home => (typeof home === 'string' ? home === path : home.test(path)))
  return RULES.filter(rule => !atHome(rule)).flatMap(rule =>
    rule.find(text, path, sources).map(index => ({ what: rule.what, line: text.slice(0, index).split('\n').length })),
  )
}
