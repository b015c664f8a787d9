// The page rules that rest on what the compiler sees, not on how a source is
// spelled: every template is compiled to the render code Vue runs, every
// script parsed to its syntax tree, and the rules read those. A number input
// (by any attribute spelling, a bound type, `v-model.number`, an inputmode, a
// number-input component or a render function), an autofocus outside the
// focus module, and a dialog opened only after an `await` (its keys typed in
// between would be lost) are refused where they are written.
import { babelParse, compileTemplate, parse } from 'vue/compiler-sfc'
import { FIGURE_FIELD, FOCUS_MODULE } from './pageRules'

// This module names what it refuses.
const PAGE_STRUCTURE = '/src/shell/pageStructure.js'

const NUMBER_INPUT = 'a number input (figures go through FigureField)'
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

// Whether an expression can be the text "number" (a literal, a template
// without holes, either branch of a choice).
function canBeNumber(node) {
  if (!node) return false
  if (node.type === 'StringLiteral') return node.value.trim().toLowerCase() === 'number'
  if (node.type === 'TemplateLiteral') return node.expressions.length === 0 && canBeNumber({ type: 'StringLiteral', value: node.quasis[0].value.cooked })
  if (node.type === 'ConditionalExpression') return canBeNumber(node.consequent) || canBeNumber(node.alternate)
  if (node.type === 'LogicalExpression') return canBeNumber(node.left) || canBeNumber(node.right)
  return false
}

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

// The findings of a number input or an autofocus in a syntax tree.
function inputFindings(ast, { numberHome, focusHome }) {
  const found = []
  const add = (what, node) => found.push({ what, line: node.loc?.start.line ?? 0 })
  walk(ast, node => {
    if (node.type === 'ObjectProperty') {
      const key = keyName(node)
      if (!numberHome && key === 'type' && canBeNumber(node.value)) add(NUMBER_INPUT, node)
      if (!numberHome && (key === 'inputmode' || key === 'inputMode')) add(NUMBER_INPUT, node)
      if (!numberHome && typeof key === 'string' && key.endsWith('Modifiers') && node.value.type === 'ObjectExpression' && node.value.properties.some(p => keyName(p) === 'number'))
        add(NUMBER_INPUT, node)
      if (!focusHome && key === 'autofocus' && !isOff(node.value)) add(AUTOFOCUS, node)
    }
    if (node.type === 'AssignmentExpression' && node.left.type === 'MemberExpression' && !node.left.computed) {
      const key = node.left.property.name
      if (!numberHome && key === 'type' && canBeNumber(node.right)) add(NUMBER_INPUT, node)
      if (!numberHome && key === 'inputMode') add(NUMBER_INPUT, node)
      if (!focusHome && key === 'autofocus' && !isOff(node.right)) add(AUTOFOCUS, node)
    }
    if (node.type === 'CallExpression' && node.callee.type === 'MemberExpression' && node.callee.property.name === 'setAttribute') {
      const [name, value] = node.arguments
      const attribute = name?.type === 'StringLiteral' ? name.value.toLowerCase() : ''
      if (!numberHome && ((attribute === 'type' && canBeNumber(value)) || attribute === 'inputmode')) add(NUMBER_INPUT, node)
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
function dialogModels(renderAst, dialogComponents) {
  const components = new Map()
  const models = new Set()
  walk(renderAst, node => {
    if (node.type === 'VariableDeclarator' && node.init?.type === 'CallExpression' && node.init.callee.name === '_resolveComponent')
      components.set(node.id.name, componentName(node.init.arguments[0]?.value))
    if (node.type === 'CallExpression' && /^_create(VNode|Block)$/.test(node.callee.name ?? '')) {
      const [component, props] = node.arguments
      const name = component?.type === 'Identifier' ? components.get(component.name) : null
      const dialog = dialogComponents.has(name)
      if (dialog && props?.type === 'ObjectExpression') {
        for (const p of props.properties) {
          const key = p.type === 'ObjectProperty' ? keyName(p) : null
          const path = key === 'modelValue' || key === 'model-value' ? pathOf(p.value) : null
          if (path) models.add(path)
        }
      }
    }
    return true
  })
  return models
}

// The dialogs a script opens after an await inside the same function.
function openedAfterAwait(scriptAst, models) {
  const found = []
  walk(scriptAst, fn => {
    if (!FUNCTION_TYPES.has(fn.type)) return true
    let awaited = false
    walk(fn.body, node => {
      if (node !== fn.body && FUNCTION_TYPES.has(node.type)) return false
      if (node.type === 'AwaitExpression' || (node.type === 'ForOfStatement' && node.await)) awaited = true
      else if (awaited && pathsOpened(node).some(path => models.has(path))) found.push({ what: DIALOG_AFTER_AWAIT, line: node.loc.start.line })
      return true
    })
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
  return units.flatMap(({ path, scripts, render, templateLine }) => {
    const homes = { numberHome: path === FIGURE_FIELD, focusHome: path === FOCUS_MODULE }
    const models = render ? dialogModels(render, dialogComponents) : new Set()
    const inScripts = scripts.flatMap(({ ast, offset }) =>
      [...inputFindings(ast, homes), ...openedAfterAwait(ast, models)].map(f => ({ ...f, line: f.line + offset })),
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
