// The page rules that rest on what the compiler sees, not on how a source is
// spelled: every template is compiled to the render code Vue runs, every
// script parsed to its syntax tree, and the rules read those, following a
// value through constants, callbacks and helpers (pageFlow). A number input
// (by any attribute spelling, a bound type, `v-model.number`, an inputmode, a
// number-input component or a render function), a native date input (some
// engines draw an empty one as today's date), an autofocus or a focus moved
// outside the focus module, a focus moved by a timer (in its callback, or
// after awaiting a promise a timer settles), and a dialog opened only after
// an `await` or in a promise's callback (its keys typed in between would be
// lost) are refused where they are written.
import { babelParse, compileTemplate, parse } from 'vue/compiler-sfc'
import { FILE_PICKER, FIGURE_FIELD, FOCUS_MODULE } from './pageRules'
import { FUNCTION_TYPES, importsOf, isCall, isMember, moduleOf, namesIn, pageFlow, walk } from './pageFlow'

// This module names what it refuses.
const PAGE_STRUCTURE = '/src/shell/pageStructure.js'

const NUMBER_INPUT = 'a number input (figures go through FigureField)'
const DATE_INPUT = 'a native date input (dates go through DateField)'
const AUTOFOCUS = 'an autofocus outside the focus module (mark the field with data-takes-keys)'
const DIALOG_AFTER_AWAIT = 'a dialog opened after an await (open it at once and load into it)'
const FOCUS_OUTSIDE = 'a focus moved outside the focus module (use moveFocus)'
const FOCUS_BY_TIMER = 'a focus moved by a timer'

// The component set's own dialog, and its number input.
const VUETIFY_DIALOG = 'VDialog'
const NUMBER_COMPONENTS = new Set(['VNumberInput'])

// The engine's timers, and the promise callbacks that run once it settles.
const TIMERS = new Set(['setTimeout', 'setInterval', 'requestAnimationFrame', 'requestIdleCallback'])
const SETTLED = new Set(['then', 'catch', 'finally'])
// A window brought forward (a print frame's) is no focus of the page's own.
const WINDOWS = new Set(['window', 'contentWindow'])

// A component's name as the page registers it ("v-dialog" is VDialog).
const componentName = name => String(name ?? '').replace(/(^|-)(\w)/g, (_, __, c) => c.toUpperCase())

const keyName = property =>
  property.computed ? null : property.key?.type === 'Identifier' ? property.key.name : property.key?.value ?? null

// The input types an engine draws as its own date control.
const DATE_TYPES = new Set(['date', 'datetime', 'datetime-local', 'month', 'week'])

// Whether an expression can be one of the input types `types`, whatever
// constant, choice or helper it comes through.
const canBe = (flow, unit, node, types) => Boolean(node) && flow.texts(unit, node).some(t => types.has(t.trim().toLowerCase()))
const NUMBER_TYPES = new Set(['number'])

// The dotted path an expression names (`form.open`, `adjust.value.open` as
// `adjust.open`: a ref's value is what the template names), or null.
function pathOf(node) {
  if (node?.type === 'Identifier') return node.name
  if (node?.type === 'MemberExpression' && !node.computed && node.property.type === 'Identifier') {
    const object = pathOf(node.object)
    if (object === null) return null
    if (node.property.name === 'value') return object
    return ['_ctx', '$setup', '$props', '$data'].includes(object) ? node.property.name : `${object}.${node.property.name}`
  }
  return null
}

const isFalsy = node =>
  !node ||
  (node.type === 'BooleanLiteral' && !node.value) ||
  node.type === 'NullLiteral' ||
  (node.type === 'Identifier' && node.name === 'undefined') ||
  (node.type === 'NumericLiteral' && node.value === 0) ||
  (node.type === 'StringLiteral' && node.value === '')

// An attribute switched off (an empty attribute, `autofocus=""`, is on).
const isOff = node =>
  (node.type === 'BooleanLiteral' && !node.value) || node.type === 'NullLiteral' || (node.type === 'Identifier' && node.name === 'undefined')

// The paths a statement sets to something that is not false: `a.b = x`,
// `r.value = { open: true }` (r.open), `Object.assign(a, { open: true })`.
function pathsOpened(node) {
  const fromObject = (base, object) =>
    object.type === 'ObjectExpression'
      ? object.properties.filter(p => p.type === 'ObjectProperty' && keyName(p) && !isFalsy(p.value)).map(p => `${base}.${keyName(p)}`)
      : []
  if (node.type === 'AssignmentExpression' && node.operator === '=') {
    const base = pathOf(node.left)
    if (base === null) return []
    return [...(isFalsy(node.right) ? [] : [base]), ...fromObject(base, node.right)]
  }
  if (node.type === 'CallExpression' && pathOf(node.callee) === 'Object.assign' && node.arguments.length >= 2) {
    const base = pathOf(node.arguments[0])
    return base === null ? [] : node.arguments.slice(1).flatMap(arg => fromObject(base, arg))
  }
  return []
}

// The findings of a number input, a date input or an autofocus in a syntax tree.
function inputFindings(flow, unit, ast, { numberHome, focusHome }) {
  const found = []
  const add = (what, node) => found.push({ what, line: node.loc?.start.line ?? 0 })
  const typed = (keys, value, at) => {
    if (!keys.includes('type')) return
    if (!numberHome && canBe(flow, unit, value, NUMBER_TYPES)) add(NUMBER_INPUT, at)
    if (canBe(flow, unit, value, DATE_TYPES)) add(DATE_INPUT, at)
  }
  walk(ast, node => {
    if (node.type === 'ObjectProperty') {
      const keys = flow.keysOf(unit, node)
      typed(keys, node.value, node)
      if (!numberHome && (keys.includes('inputmode') || keys.includes('inputMode'))) add(NUMBER_INPUT, node)
      if (!numberHome && keys.some(k => k.endsWith('Modifiers')) && node.value.type === 'ObjectExpression' && node.value.properties.some(p => keyName(p) === 'number'))
        add(NUMBER_INPUT, node)
      if (!focusHome && keys.includes('autofocus') && !isOff(node.value)) add(AUTOFOCUS, node)
    }
    if (node.type === 'AssignmentExpression' && isMember(node.left)) {
      const keys = flow.keysOf(unit, node.left)
      typed(keys, node.right, node)
      if (!numberHome && keys.includes('inputMode')) add(NUMBER_INPUT, node)
      if (!focusHome && keys.includes('autofocus') && !isOff(node.right)) add(AUTOFOCUS, node)
    }
    if (isCall(node) && isMember(node.callee) && flow.keysOf(unit, node.callee).includes('setAttribute')) {
      const [name, value] = node.arguments
      const attributes = name ? flow.texts(unit, name).map(t => t.toLowerCase()) : []
      typed(attributes, value, node)
      if (!numberHome && attributes.includes('inputmode')) add(NUMBER_INPUT, node)
      if (!focusHome && attributes.includes('autofocus')) add(AUTOFOCUS, node)
    }
    if (!numberHome && (node.type === 'StringLiteral' || node.type === 'Identifier') && NUMBER_COMPONENTS.has(componentName(node.value ?? node.name)))
      add(NUMBER_INPUT, node)
    return true
  })
  return found
}

// The dialog models a compiled template binds: the `modelValue` it hands
// the component set's dialog or a component of the page that is a dialog.
const dialogModels = (drawn, dialogComponents) =>
  new Set(drawn.filter(d => dialogComponents.has(d.name) && d.passed.has('modelValue')).map(d => d.passed.get('modelValue')))

// What a compiled template hands each component of the page it draws: the
// component's name and, by prop, the path of the value it passes.
function drawnProps(renderAst) {
  const components = new Map()
  const drawn = []
  walk(renderAst, node => {
    if (node.type === 'VariableDeclarator' && node.init?.type === 'CallExpression' && node.init.callee.name === '_resolveComponent')
      components.set(node.id.name, componentName(node.init.arguments[0]?.value))
    if (node.type === 'CallExpression' && /^_create(VNode|Block)$/.test(node.callee.name ?? '')) {
      const [component, props] = node.arguments
      const name = component?.type === 'Identifier' ? components.get(component.name) : null
      if (name && props?.type === 'ObjectExpression') {
        const passed = new Map()
        for (const p of props.properties) {
          const key = p.type === 'ObjectProperty' ? keyName(p) : null
          const path = key === null ? null : pathOf(p.value)
          if (path) passed.set(camelName(key), path)
        }
        drawn.push({ name, passed })
      }
    }
    return true
  })
  return drawn
}

const camelName = name => name.replace(/-(\w)/g, (_, c) => c.toUpperCase())

// The names a script binds at its top, with what each is bound to.
function boundNames(scriptAst) {
  const bound = new Map()
  for (const node of scriptAst.program?.body ?? []) {
    const declaration = node.type === 'ExportNamedDeclaration' ? node.declaration : node
    if (declaration?.type !== 'VariableDeclaration') continue
    for (const d of declaration.declarations) for (const name of namesIn(d.id)) bound.set(name, d.init)
  }
  return bound
}

// Vue's makers of state a component keeps as its own.
const OWN_STATE = new Set(['reactive', 'shallowReactive', 'ref', 'shallowRef', 'computed'])

// Whether a component's name holds state it makes itself (a record or ref
// of its own), not state a module, a prop or an injection hands it.
function ownState(name, bound, seen = new Set()) {
  if (seen.has(name) || !bound.has(name)) return false
  seen.add(name)
  let init = bound.get(name)
  while (init?.type === 'MemberExpression') init = init.object
  if (!init) return false
  if (init.type === 'Identifier') return ownState(init.name, bound, seen)
  if (init.type === 'CallExpression') return init.callee.type === 'Identifier' && OWN_STATE.has(init.callee.name)
  return init.type === 'ObjectExpression' || init.type === 'ArrayExpression'
}

const segments = path => path.split('.')
// Whether `shorter` is the whole of `longer` or its end, segment by segment.
const endsWith = (longer, shorter) => shorter.length > 0 && shorter.length <= longer.length && shorter.every((s, i) => s === longer[longer.length - shorter.length + i])

// Whether a path a module sets is one a dialog's model reads: the module
// and the component name the record by names of their own, so the record's
// root is left out and what follows it must agree (`state.unitDialog.open`
// in the module is `kasir.state.unitDialog.open` in a component).
function readBy(models) {
  const tails = [...models].map(p => segments(p).slice(1)).filter(t => t.length > 0)
  return path => {
    const tail = segments(path).slice(1)
    return tail.length > 0 && tails.some(t => endsWith(t, tail) || endsWith(tail, t))
  }
}

// Whether an expression awaits (not in the functions it holds).
function holdsAwait(node) {
  let found = false
  walk(node, c => {
    if (c.type === 'AwaitExpression') found = true
    return !found && !FUNCTION_TYPES.has(c.type)
  })
  return found
}

// The names a statement binds to what an await answered: `const x = await
// f()`, `x = await f()`, `for await (const x of xs)`.
function answerNames(node) {
  if (node.type === 'VariableDeclarator' && node.init && holdsAwait(node.init)) return namesIn(node.id)
  if (node.type === 'AssignmentExpression' && holdsAwait(node.right)) return namesIn(node.left)
  if (node.type === 'ForOfStatement' && node.await) return namesIn(node.left)
  return new Set()
}

// What a failed await decides: the handler of a `try` that awaited runs
// only on what the await answered.
const FAILED = '#failed'

// The parts of a node that run only on a test, with the names the test reads.
function guardedParts(node) {
  if (node.type === 'IfStatement' || node.type === 'ConditionalExpression') {
    const test = namesIn(node.test)
    return [[node.consequent, test], [node.alternate, test]]
  }
  if (node.type === 'LogicalExpression') return [[node.right, namesIn(node.left)]]
  if (node.type === 'SwitchStatement') {
    const test = namesIn(node.discriminant)
    return node.cases.map(c => [c, test])
  }
  if (node.type === 'TryStatement' && node.handler && holdsAwait(node.block)) return [[node.handler, new Set([FAILED])]]
  return []
}

const EXITS = new Set(['ReturnStatement', 'ThrowStatement', 'BreakStatement', 'ContinueStatement'])
// The names a statement tests before leaving early (`if (!found) return`):
// the statements after it run only on that test.
function earlyExitTest(node) {
  if (node.type !== 'IfStatement' || node.alternate) return null
  const last = node.consequent.type === 'BlockStatement' ? node.consequent.body.at(-1) : node.consequent
  return last && EXITS.has(last.type) ? namesIn(node.test) : null
}

// Hands `reached(node, { after, decided })` every node of a function's own
// body (not the functions it holds) in the order it runs: `after` once an
// await `counts` accepts (every await, unless told) has suspended it, or
// from the start when `awaited`; `decided` when the node runs only on a test
// of what an await answered (or of `answers`, the values a promise's
// callback is handed).
function inOrder(fn, { counts = () => true, awaited = false, answers = [] }, reached) {
  let after = awaited
  const answered = new Set([FAILED, ...answers])
  const visit = (node, guards) => {
    if (!node || typeof node.type !== 'string') return
    if (node !== fn.body && FUNCTION_TYPES.has(node.type)) return
    if (node.type === 'ForOfStatement' && node.await) after ||= counts(null)
    reached(node, { after, decided: [...guards].some(name => answered.has(name)) })
    const guarded = new Map(guardedParts(node))
    for (const key of Object.keys(node)) {
      if (key === 'loc' || key === 'leadingComments' || key === 'trailingComments' || key === 'extra') continue
      let exited = []
      for (const child of [node[key]].flat()) {
        if (!child || typeof child.type !== 'string') continue
        visit(child, new Set([...guards, ...(guarded.get(child) ?? []), ...exited]))
        exited = [...exited, ...(earlyExitTest(child) ?? [])]
      }
    }
    // What is awaited runs before the function suspends.
    if (node.type === 'AwaitExpression') after ||= counts(node.argument)
    // What the statement bound is an answer from here on.
    for (const name of answerNames(node)) answered.add(name)
  }
  visit(fn.body, new Set())
}

// The names a function's parameters bind.
const paramNames = fn => fn.params.flatMap(p => [...namesIn(p)])

// Whether `call` hands its callbacks to a promise that has settled.
const settledCall = (flow, unit, call) => isCall(call) && isMember(call.callee) && flow.keysOf(unit, call.callee).some(k => SETTLED.has(k))

// The dialogs the page opens after an await: `opensOf(unit)(path)` says
// whether setting `path` in `unit` opens one. A dialog the answer decides
// (opened only on a test of what an await answered or a promise's callback
// was handed: a product with several units, a release found) cannot open
// before it; any other is opened at once and its data loaded into it. A
// helper that opens one opens it where it is called; a promise's callback
// runs after the promise as code after an await does.
function dialogReader(flow, opensOf) {
  const opening = new Map()
  // Whether calling a function opens a dialog, itself or through a helper.
  function helperOpens({ unit, fn }) {
    if (opening.has(fn)) return opening.get(fn)
    opening.set(fn, false)
    let found = false
    // What it opens once it has awaited is judged where it is written.
    inOrder(fn, {}, (node, { after }) => {
      found ||= !after && opens(unit, node)
    })
    opening.set(fn, found)
    return found
  }
  const opens = (unit, node) =>
    pathsOpened(node).some(opensOf(unit)) || (isCall(node) && flow.functions(unit, node.callee).some(helperOpens))

  return function openedAfterAwait(unit, ast) {
    const found = []
    const add = line => found.push({ what: DIALOG_AFTER_AWAIT, line })
    walk(ast, node => {
      if (FUNCTION_TYPES.has(node.type))
        inOrder(node, {}, (reached, { after, decided }) => {
          if (after && !decided && opens(unit, reached)) add(reached.loc.start.line)
        })
      if (settledCall(flow, unit, node))
        for (const arg of node.arguments)
          for (const { unit: at, fn } of flow.functions(unit, arg))
            inOrder(fn, { awaited: true, answers: paramNames(fn) }, (reached, { decided }) => {
              // A callback written here is told where it opens; a helper handed on, here.
              if (!decided && opens(at, reached)) add(fn === arg ? reached.loc.start.line : node.loc.start.line)
            })
      return true
    })
    return found
  }
}

// The focus moved where it must not be: outside the focus module (and the
// file picker, which moves it among its own entries), and anywhere by a
// timer: in what a timer runs, or after awaiting a promise that a timer
// settles. A focus is an element's `focus` in any spelling: called, bound or
// handed on, its name written or computed; selecting a field's text focuses
// it too.
function focusReader(flow) {
  const moving = new Map()
  const runLater = new Map()
  const waiting = new Map()

  // Whether an object is a window whatever it is (a value nothing shows is none).
  const isWindow = (unit, node) => {
    const values = flow.values(unit, node)
    return (
      values.length > 0 &&
      values.every(v => (flow.global(v.unit, v.node) && WINDOWS.has(v.node.name)) || (isMember(v.node) && flow.keysOf(v.unit, v.node).some(k => WINDOWS.has(k))))
    )
  }
  const focusMember = (unit, node) => isMember(node) && flow.keysOf(unit, node).includes('focus') && !isWindow(unit, node.object)
  const selectCall = (unit, node) => isCall(node) && isMember(node.callee) && flow.keysOf(unit, node.callee).includes('select')

  // Whether a node moves the focus itself, or calls or hands on a function that does.
  const movesHere = (unit, node) =>
    focusMember(unit, node) ||
    selectCall(unit, node) ||
    (isCall(node) && [node.callee, ...node.arguments].some(part => flow.functions(unit, part).some(functionMoves)))
  function functionMoves({ unit, fn }) {
    if (moving.has(fn)) return moving.get(fn)
    moving.set(fn, false)
    const found = reaches(fn.body, node => movesHere(unit, node))
    moving.set(fn, found)
    return found
  }
  // Whether running `node` (code or a function) moves the focus.
  const movesFocus = (unit, node) => reaches(node, n => movesHere(unit, n)) || flow.functions(unit, node).some(functionMoves)

  const isTimer = (unit, callee) =>
    flow
      .values(unit, callee)
      .some(v => (flow.global(v.unit, v.node) && TIMERS.has(v.node.name)) || (isMember(v.node) && flow.keysOf(v.unit, v.node).some(k => TIMERS.has(k))))
  // The arguments of a call that a timer runs: a timer's callback (and what
  // it is handed), or what a helper hands on to one.
  function timerRuns(unit, call) {
    if (!isCall(call)) return []
    if (isTimer(unit, call.callee)) return call.arguments.filter((_, i) => i !== 1)
    return flow.functions(unit, call.callee).flatMap(f => [...laterParams(f)].map(i => call.arguments[i]).filter(Boolean))
  }
  // The parameters a function hands on to a timer, or calls in what a timer runs.
  function laterParams({ unit, fn }) {
    if (runLater.has(fn)) return runLater.get(fn)
    runLater.set(fn, new Set())
    const index = new Map(fn.params.flatMap((p, i) => [...namesIn(p)].map(name => [name, i])))
    const found = new Set()
    walk(fn.body, node => {
      for (const run of timerRuns(unit, node))
        for (const name of ranNames(run)) if (index.has(name)) found.add(index.get(name))
      return true
    })
    runLater.set(fn, found)
    return found
  }

  // Whether an awaited value is a promise a timer settles: one made over a
  // timer, a chain of it, or what a helper returns or awaits of one.
  function waitsOnTimer(unit, node, seen = new Set()) {
    if (!node || seen.has(node)) return false
    seen.add(node)
    const waits = (at, n) => waitsOnTimer(at, n, seen)
    if (node.type === 'AwaitExpression') return waits(unit, node.argument)
    if (node.type === 'NewExpression' && flow.global(unit, node.callee) && node.callee.name === 'Promise')
      return node.arguments.some(executor => reaches(executor, n => timerRuns(unit, n).length > 0))
    if (isCall(node)) {
      if (settledCall(flow, unit, node)) return waits(unit, node.callee.object)
      if (isMember(node.callee) && flow.global(unit, node.callee.object) && node.callee.object.name === 'Promise')
        return node.arguments.some(a => (a.type === 'ArrayExpression' ? a.elements.some(e => waits(unit, e)) : waits(unit, a)))
      return flow.functions(unit, node.callee).some(functionWaits)
    }
    return flow.values(unit, node).some(v => !FUNCTION_TYPES.has(v.node.type) && waits(v.unit, v.node))
  }
  function functionWaits({ unit, fn }) {
    if (waiting.has(fn)) return waiting.get(fn)
    waiting.set(fn, false)
    let found = fn.body.type !== 'BlockStatement' && waitsOnTimer(unit, fn.body)
    walk(fn.body, node => {
      if (found || (node !== fn.body && FUNCTION_TYPES.has(node.type))) return false
      if (node.type === 'ReturnStatement' || node.type === 'AwaitExpression') found = waitsOnTimer(unit, node.argument)
      return !found
    })
    waiting.set(fn, found)
    return found
  }

  return function focusFindings(unit, ast, { home }) {
    const found = []
    const add = (what, node) => found.push({ what, line: node.loc?.start.line ?? 0 })
    walk(ast, node => {
      if (!home && focusMember(unit, node)) add(FOCUS_OUTSIDE, node)
      if (timerRuns(unit, node).some(run => movesFocus(unit, run))) add(FOCUS_BY_TIMER, node)
      if (settledCall(flow, unit, node) && waitsOnTimer(unit, node.callee.object) && node.arguments.some(cb => movesFocus(unit, cb)))
        add(FOCUS_BY_TIMER, node)
      if (FUNCTION_TYPES.has(node.type))
        inOrder(node, { counts: awaited => waitsOnTimer(unit, awaited) }, (reached, { after }) => {
          if (after && movesHere(unit, reached)) add(FOCUS_BY_TIMER, reached)
        })
      return true
    })
    return found
  }
}

// The names a timer's callback runs: the callback itself, or what it calls
// (`fn()`, `deps.fn()`).
function ranNames(run) {
  const names = new Set(run.type === 'Identifier' ? [run.name] : [])
  walk(run, node => {
    let callee = isCall(node) ? node.callee : null
    while (isMember(callee)) callee = callee.object
    if (callee?.type === 'Identifier') names.add(callee.name)
    return true
  })
  return names
}

// Whether `test` holds for a node of a tree.
function reaches(tree, test) {
  let found = false
  walk(tree, node => {
    if (!found) found = test(node)
    return !found
  })
  return found
}

const parseScript = text => babelParse(text, { sourceType: 'module', errorRecovery: true })

// One source as the compiler sees it: its script trees (with the line each
// starts on) and, for a component, its compiled render code.
function compiled(path, text) {
  if (!path.endsWith('.vue')) return { scripts: [{ ast: parseScript(text), offset: 0 }], render: null, templateLine: 0 }
  const { descriptor } = parse(text, { filename: path })
  const scripts = [descriptor.script, descriptor.scriptSetup]
    .filter(Boolean)
    .map(block => ({ ast: parseScript(block.content), offset: block.loc.start.line - 1 }))
  const template = descriptor.template
  const render = template
    ? parseScript(compileTemplate({ source: template.content, filename: path, id: path, compilerOptions: { hoistStatic: false } }).code)
    : null
  return { scripts, render, templateLine: template?.loc.start.line ?? 0 }
}

// The structural rules every source of the page breaks: [{ path, what, line }]
// for `sources` ({ path: text }, the whole page, so a component that is a
// dialog is known wherever it is opened).
export function brokenStructure(sources) {
  const units = Object.entries(sources)
    .filter(([path]) => path !== PAGE_STRUCTURE)
    .map(([path, text]) => ({ path, ...compiled(path, text) }))
  // A component is a dialog when it draws the component set's dialog or
  // another dialog of the page.
  const dialogComponents = new Set([VUETIFY_DIALOG])
  const drawn = new Map(units.filter(u => u.render).map(u => [u.path.split('/').pop().replace(/\.vue$/, ''), resolved(u.render)]))
  for (let grown = true; grown; ) {
    grown = false
    for (const [name, names] of drawn) {
      if (dialogComponents.has(name) || ![...names].some(n => dialogComponents.has(n))) continue
      dialogComponents.add(name)
      grown = true
    }
  }
  // A component's dialog models, and what each drawing of it makes of them
  // where it is drawn: a model read from a prop (`dialog.open`) is read from
  // the value passed for it (`state.unitDialog.open`), through any depth.
  const byName = new Map(units.filter(u => u.render).map(u => [u.path.split('/').pop().replace(/\.vue$/, ''), u]))
  for (const unit of units) {
    unit.drawn = unit.render ? drawnProps(unit.render) : []
    unit.models = dialogModels(unit.drawn, dialogComponents)
  }
  for (let grown = true; grown; ) {
    grown = false
    for (const unit of units) {
      for (const { name, passed } of unit.drawn) {
        for (const model of byName.get(name)?.models ?? []) {
          const [prop, ...rest] = segments(model)
          const path = passed.has(prop) ? [passed.get(prop), ...rest].join('.') : null
          if (path === null || unit.models.has(path)) continue
          unit.models.add(path)
          grown = true
        }
      }
    }
  }
  // A module's state that a dialog's model reads: a record a component got
  // from the module by any name, or a name the component imports from it.
  const paths = new Set(units.map(u => u.path))
  // A model read from a prop is the drawing's; one of the component's own
  // state no module sets.
  const propsOf = new Map()
  for (const unit of units) for (const { name, passed } of unit.drawn) propsOf.set(name, new Set([...(propsOf.get(name) ?? []), ...passed.keys()]))
  const allModels = new Set(
    units.flatMap(unit => {
      const props = propsOf.get(unit.path.split('/').pop().replace(/\.vue$/, '')) ?? new Set()
      const bound = new Map(unit.scripts.flatMap(({ ast }) => [...boundNames(ast)]))
      return [...unit.models].filter(model => {
        const root = segments(model)[0]
        return !props.has(root) && !ownState(root, bound)
      })
    }),
  )
  const imported = new Map()
  for (const unit of units) {
    const names = new Map(unit.scripts.flatMap(({ ast }) => [...importsOf(ast, unit.path)]))
    for (const model of unit.models) {
      const [root, ...rest] = segments(model)
      const from = names.has(root) ? moduleOf(names.get(root).from, paths) : null
      if (from === null) continue
      if (!imported.has(from)) imported.set(from, new Set())
      imported.get(from).add([names.get(root).name, ...rest].join('.'))
    }
  }
  const sharedRead = readBy(allModels)
  const opensOf = new Map(
    units.map(({ path, models }) => {
      const own = imported.get(path) ?? new Set()
      return [path, path.endsWith('.vue') ? p => models.has(p) : p => own.has(p) || sharedRead(p)]
    }),
  )
  const flow = pageFlow(units.map(u => ({ path: u.path, trees: [...u.scripts.map(s => s.ast), ...(u.render ? [u.render] : [])] })))
  const openedAfterAwait = dialogReader(flow, unit => opensOf.get(unit.path))
  const focusFindings = focusReader(flow)

  return units.flatMap(({ path, scripts, render, templateLine }) => {
    const unit = flow.unitOf(path)
    const homes = { numberHome: path === FIGURE_FIELD, focusHome: path === FOCUS_MODULE }
    const focusHome = { home: path === FOCUS_MODULE || path === FILE_PICKER }
    const inScripts = scripts.flatMap(({ ast, offset }) =>
      [...inputFindings(flow, unit, ast, homes), ...openedAfterAwait(unit, ast), ...focusFindings(unit, ast, focusHome)].map(f => ({
        ...f,
        line: f.line + offset,
      })),
    )
    // The render code is the compiler's; its findings are told at the template.
    const inTemplate = render
      ? [...inputFindings(flow, unit, render, homes), ...focusFindings(unit, render, focusHome)].map(f => ({ ...f, line: templateLine }))
      : []
    const seen = new Set()
    return [...inScripts, ...inTemplate]
      .filter(f => !seen.has(`${f.line} ${f.what}`) && seen.add(`${f.line} ${f.what}`))
      .map(f => ({ path, ...f }))
  })
}

// The components a compiled template draws, by name.
function resolved(renderAst) {
  const names = new Set()
  walk(renderAst, node => {
    if (node.type === 'CallExpression' && node.callee.name === '_resolveComponent') names.add(componentName(node.arguments[0]?.value))
    return true
  })
  return names
}
