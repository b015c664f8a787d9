// The page rules that rest on what the compiler sees, not on how a source is
// spelled: every template is compiled to the render code Vue runs, every
// script parsed to its syntax tree, and the rules read those. A number input
// (by any attribute spelling, a bound type, `v-model.number`, an inputmode, a
// number-input component or a render function), a native date input (some
// engines draw an empty one as today's date), an autofocus outside the focus
// module, and a dialog opened only after an `await` (its keys typed in
// between would be lost) are refused where they are written.
import { babelParse, compileTemplate, parse } from 'vue/compiler-sfc'
import { FIGURE_FIELD, FOCUS_MODULE } from './pageRules'

// This module names what it refuses.
const PAGE_STRUCTURE = '/src/shell/pageStructure.js'

const NUMBER_INPUT = 'a number input (figures go through FigureField)'
const DATE_INPUT = 'a native date input (dates go through DateField)'
const AUTOFOCUS = 'an autofocus outside the focus module (mark the field with data-takes-keys)'
const DIALOG_AFTER_AWAIT = 'a dialog opened after an await (open it at once and load into it)'

// The component set's own dialog, and its number input.
const VUETIFY_DIALOG = 'VDialog'
const NUMBER_COMPONENTS = new Set(['VNumberInput'])

// A component's name as the page registers it ("v-dialog" is VDialog).
const componentName = name => String(name ?? '').replace(/(^|-)(\w)/g, (_, __, c) => c.toUpperCase())

const FUNCTION_TYPES = new Set(['FunctionDeclaration', 'FunctionExpression', 'ArrowFunctionExpression', 'ObjectMethod', 'ClassMethod'])

// Every node of a tree, parents before children, in source order; `enter`
// answers false to skip a node's children.
function walk(node, enter) {
  if (!node || typeof node.type !== 'string') return
  if (enter(node) === false) return
  for (const key of Object.keys(node)) {
    if (key === 'loc' || key === 'leadingComments' || key === 'trailingComments' || key === 'extra') continue
    const value = node[key]
    if (Array.isArray(value)) value.forEach(child => walk(child, enter))
    else if (value && typeof value.type === 'string') walk(value, enter)
  }
}

const keyName = property =>
  property.computed ? null : property.key?.type === 'Identifier' ? property.key.name : property.key?.value ?? null

// The input types an engine draws as its own date control.
const DATE_TYPES = new Set(['date', 'datetime', 'datetime-local', 'month', 'week'])

// Whether an expression can be one of the input types `types` (a literal, a
// template without holes, either branch of a choice).
function canBe(node, types) {
  if (!node) return false
  if (node.type === 'StringLiteral') return types.has(node.value.trim().toLowerCase())
  if (node.type === 'TemplateLiteral') return node.expressions.length === 0 && canBe({ type: 'StringLiteral', value: node.quasis[0].value.cooked }, types)
  if (node.type === 'ConditionalExpression') return canBe(node.consequent, types) || canBe(node.alternate, types)
  if (node.type === 'LogicalExpression') return canBe(node.left, types) || canBe(node.right, types)
  return false
}
const NUMBER_TYPES = new Set(['number'])
const canBeNumber = node => canBe(node, NUMBER_TYPES)
const canBeDate = node => canBe(node, DATE_TYPES)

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
function inputFindings(ast, { numberHome, focusHome }) {
  const found = []
  const add = (what, node) => found.push({ what, line: node.loc?.start.line ?? 0 })
  walk(ast, node => {
    if (node.type === 'ObjectProperty') {
      const key = keyName(node)
      if (!numberHome && key === 'type' && canBeNumber(node.value)) add(NUMBER_INPUT, node)
      if (key === 'type' && canBeDate(node.value)) add(DATE_INPUT, node)
      if (!numberHome && (key === 'inputmode' || key === 'inputMode')) add(NUMBER_INPUT, node)
      if (!numberHome && typeof key === 'string' && key.endsWith('Modifiers') && node.value.type === 'ObjectExpression' && node.value.properties.some(p => keyName(p) === 'number'))
        add(NUMBER_INPUT, node)
      if (!focusHome && key === 'autofocus' && !isOff(node.value)) add(AUTOFOCUS, node)
    }
    if (node.type === 'AssignmentExpression' && node.left.type === 'MemberExpression' && !node.left.computed) {
      const key = node.left.property.name
      if (!numberHome && key === 'type' && canBeNumber(node.right)) add(NUMBER_INPUT, node)
      if (key === 'type' && canBeDate(node.right)) add(DATE_INPUT, node)
      if (!numberHome && key === 'inputMode') add(NUMBER_INPUT, node)
      if (!focusHome && key === 'autofocus' && !isOff(node.right)) add(AUTOFOCUS, node)
    }
    if (node.type === 'CallExpression' && node.callee.type === 'MemberExpression' && node.callee.property.name === 'setAttribute') {
      const [name, value] = node.arguments
      const attribute = name?.type === 'StringLiteral' ? name.value.toLowerCase() : ''
      if (!numberHome && ((attribute === 'type' && canBeNumber(value)) || attribute === 'inputmode')) add(NUMBER_INPUT, node)
      if (attribute === 'type' && canBeDate(value)) add(DATE_INPUT, node)
      if (!focusHome && attribute === 'autofocus') add(AUTOFOCUS, node)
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

// The names a script imports from the page's own modules: local name ->
// { from: the module's path, name: the name it exports }.
function importsOf(scriptAst, path) {
  const found = new Map()
  const dir = path.split('/').slice(0, -1)
  for (const node of scriptAst.program?.body ?? []) {
    if (node.type !== 'ImportDeclaration') continue
    const source = node.source.value
    let from = null
    if (source.startsWith('@/')) from = `/src/${source.slice(2)}`
    else if (source.startsWith('.')) {
      const parts = [...dir]
      for (const part of source.split('/')) {
        if (part === '..') parts.pop()
        else if (part !== '.') parts.push(part)
      }
      from = parts.join('/')
    }
    if (from === null) continue
    for (const specifier of node.specifiers) {
      if (specifier.type === 'ImportSpecifier') found.set(specifier.local.name, { from, name: specifier.imported.name ?? specifier.imported.value })
    }
  }
  return found
}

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

// The module a path names, as an import of it may leave out its extension.
const moduleOf = (from, paths) => [from, `${from}.js`, `${from}/index.js`].find(p => paths.has(p)) ?? null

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

// The names an expression or pattern reads or binds.
function namesIn(node) {
  const names = new Set()
  walk(node, n => {
    if (n.type === 'Identifier') names.add(n.name)
    return true
  })
  return names
}

// The names a statement binds to what an await answered: `const x = await
// f()`, `x = await f()`, `for await (const x of xs)`.
function answerNames(node) {
  const holdsAwait = n => {
    let found = false
    walk(n, c => {
      if (c.type === 'AwaitExpression') found = true
      return !found && !FUNCTION_TYPES.has(c.type)
    })
    return found
  }
  if (node.type === 'VariableDeclarator' && node.init && holdsAwait(node.init)) return namesIn(node.id)
  if (node.type === 'AssignmentExpression' && holdsAwait(node.right)) return namesIn(node.left)
  if (node.type === 'ForOfStatement' && node.await) return namesIn(node.left)
  return new Set()
}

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
  return []
}

// The dialogs a script opens after an await inside the same function:
// `opens(path)` says whether setting `path` opens one. A dialog the answer
// decides (opened only on a test of what an await answered: a product with
// several units, a release found) cannot open before it; any other is
// opened at once and its data loaded into it.
function openedAfterAwait(scriptAst, opens) {
  const found = []
  walk(scriptAst, fn => {
    if (!FUNCTION_TYPES.has(fn.type)) return true
    let awaited = false
    const answers = new Set()
    const visit = (node, guards) => {
      if (!node || typeof node.type !== 'string') return
      if (node !== fn.body && FUNCTION_TYPES.has(node.type)) return
      if (node.type === 'AwaitExpression' || (node.type === 'ForOfStatement' && node.await)) awaited = true
      else if (awaited && pathsOpened(node).some(opens) && ![...guards].some(name => answers.has(name)))
        found.push({ what: DIALOG_AFTER_AWAIT, line: node.loc.start.line })
      const guarded = new Map(guardedParts(node))
      for (const key of Object.keys(node)) {
        if (key === 'loc' || key === 'leadingComments' || key === 'trailingComments' || key === 'extra') continue
        for (const child of [node[key]].flat()) {
          if (!child || typeof child.type !== 'string') continue
          visit(child, guarded.has(child) ? new Set([...guards, ...guarded.get(child)]) : guards)
        }
      }
      // What the statement bound is an answer from here on.
      for (const name of answerNames(node)) answers.add(name)
    }
    visit(fn.body, new Set())
    return true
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

  return units.flatMap(({ path, scripts, render, templateLine, models }) => {
    const homes = { numberHome: path === FIGURE_FIELD, focusHome: path === FOCUS_MODULE }
    const own = imported.get(path) ?? new Set()
    const opens = path.endsWith('.vue') ? p => models.has(p) : p => own.has(p) || sharedRead(p)
    const inScripts = scripts.flatMap(({ ast, offset }) =>
      [...inputFindings(ast, homes), ...openedAfterAwait(ast, opens)].map(f => ({ ...f, line: f.line + offset })),
    )
    // The render code is the compiler's; its findings are told at the template.
    const inTemplate = render ? inputFindings(render, homes).map(f => ({ ...f, line: templateLine })) : []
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
