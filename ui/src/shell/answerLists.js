// Which lists a page source draws whole from a command's answer, read as
// Vue's own compiler and Babel read the file, not as its text spells it: a
// `v-for` in a template, or a list mapped into a render function's `h()`,
// over a value the script got from a command, wherever the answer flowed on
// the way. An answer comes from a service module's call, as the parameter of
// a load queue's `apply(answer)`, or from a composable of the page whose own
// module holds an answer; it flows through assignments, declarations,
// destructuring and computed values. A large shop's answer may hold a row per
// product, so such a list is drawn inside the page's one list component
// (AnswerList, which draws only the rows in view); a list that stays short
// whatever the shop's size (a page, a sale's lines) says why in a comment
// right before the element: <!-- drawn whole: a sale's lines, at most 500 -->.
import { babelParse, parse, walk } from 'vue/compiler-sfc'

// The page's one component that draws only the rows in view.
export const ANSWER_LIST = 'AnswerList'
const SERVICE_IMPORT = /(^|\/)[a-zA-Z]+Service(\.js)?$/
const LOAD_QUEUE_IMPORT = /(^|\/)loadQueue(\.js)?$/
const COMPOSABLE = /^use[A-Z0-9]/
const DRAWN_WHOLE = /^\s*drawn whole:\s*\S/
const LIST_CALLS = new Set(['map', 'flatMap'])

const ELEMENT = 1
const COMMENT = 3
const DIRECTIVE = 7

function rootName(expr) {
  let node = expr
  while (node && /MemberExpression$/.test(node.type)) node = node.object
  return node?.type === 'Identifier' ? node.name : null
}

// Every name a declaration's pattern binds.
function boundNames(pattern, out = []) {
  if (!pattern) return out
  if (pattern.type === 'Identifier') out.push(pattern.name)
  else if (pattern.type === 'ObjectPattern') pattern.properties.forEach(p => boundNames(p.value ?? p.argument, out))
  else if (pattern.type === 'ArrayPattern') pattern.elements.forEach(e => boundNames(e, out))
  else if (pattern.type === 'RestElement') boundNames(pattern.argument, out)
  else if (pattern.type === 'AssignmentPattern') boundNames(pattern.left, out)
  return out
}

// Whether an expression reads a holder or calls a service function.
function reachesAnswer(node, holders, services) {
  let found = false
  walk(node, {
    enter(n, parent) {
      if (found || n.type !== 'Identifier') return
      // A property's name is no reference.
      if (parent && /MemberExpression$/.test(parent.type) && parent.property === n && !parent.computed) return
      if (parent?.type === 'ObjectProperty' && parent.key === n && !parent.computed) return
      if (holders.has(n.name) || (parent?.type === 'CallExpression' && parent.callee === n && services.has(n.name)))
        found = true
    },
  })
  return found
}

// The module an import names, as a key of `sources` ("/src/..."), or null.
function resolveImport(from, specifier, sources) {
  let base
  if (specifier.startsWith('@/')) base = `/src/${specifier.slice(2)}`
  else if (specifier.startsWith('.')) {
    const parts = from.split('/').slice(0, -1)
    for (const part of specifier.split('/')) {
      if (part === '..') parts.pop()
      else if (part !== '.') parts.push(part)
    }
    base = parts.join('/')
  } else return null
  return [base, `${base}.js`, `${base}/index.js`].find(candidate => candidate in sources) ?? null
}

function parseScript(script) {
  return babelParse(script, { sourceType: 'module', plugins: ['typescript'] })
}

// The names of a script that hold what a command answered: assigned from a
// service call, a parameter of a load queue's `apply`, bound from a call of
// an answering composable, or assigned or computed from another holder.
// `context` ({ path, sources, seen }) lets a composable's module be read.
function answerHolders(script, context = {}) {
  const holders = new Set()
  if (!script.trim()) return holders
  let ast
  try {
    ast = parseScript(script)
  } catch {
    return holders
  }
  const services = new Set()
  const queues = new Set()
  for (const node of ast.program.body) {
    if (node.type !== 'ImportDeclaration') continue
    const source = node.source.value
    if (SERVICE_IMPORT.test(source)) node.specifiers.forEach(s => services.add(s.local.name))
    else if (LOAD_QUEUE_IMPORT.test(source)) {
      node.specifiers.forEach(s => s.imported?.name === 'createLoadQueue' && queues.add(s.local.name))
    }
    const composables = node.specifiers.filter(s => COMPOSABLE.test(s.imported?.name ?? ''))
    if (composables.length > 0 && answeringModule(source, context)) composables.forEach(s => services.add(s.local.name))
  }
  const add = (name, grew) => {
    if (name && !holders.has(name)) {
      holders.add(name)
      grew.value = true
    }
  }
  for (const grew = { value: true }; grew.value; ) {
    grew.value = false
    walk(ast, {
      enter(n) {
        if (n.type === 'AssignmentExpression' && reachesAnswer(n.right, holders, services)) add(rootName(n.left), grew)
        if (n.type === 'VariableDeclarator' && n.init && reachesAnswer(n.init, holders, services))
          boundNames(n.id).forEach(name => add(name, grew))
        // The answer a load queue hands to its `apply`.
        if (n.type === 'CallExpression' && n.callee.type === 'Identifier' && queues.has(n.callee.name)) {
          for (const options of n.arguments.filter(a => a.type === 'ObjectExpression')) {
            for (const p of options.properties) {
              if ((p.key?.name ?? p.key?.value) !== 'apply') continue
              const fn = p.type === 'ObjectMethod' ? p : p.value
              if (/Function/.test(fn?.type ?? '') || fn?.type === 'ObjectMethod') boundNames(fn.params[0]).forEach(name => add(name, grew))
              else if (fn?.type === 'Identifier') functionParams(ast, fn.name).forEach(name => add(name, grew))
            }
          }
        }
      },
    })
  }
  return holders
}

// The first parameter's names of the function declared under `name`.
function functionParams(ast, name) {
  const names = []
  walk(ast, {
    enter(n) {
      if (n.type === 'FunctionDeclaration' && n.id?.name === name) boundNames(n.params[0], names)
      if (n.type === 'VariableDeclarator' && n.id?.name === name && /Function/.test(n.init?.type ?? ''))
        boundNames(n.init.params[0], names)
    },
  })
  return names
}

// Whether the page module `specifier` (imported by context.path) holds an
// answer of its own: a composable of it hands answers on.
// Known once per set of sources: every screen asks of the same few modules.
const answering = new WeakMap()
function answeringModule(specifier, context) {
  const { path, sources, seen = new Set() } = context
  if (!sources || !path) return false
  const target = resolveImport(path, specifier, sources)
  if (!target || seen.has(target)) return false
  if (!answering.has(sources)) answering.set(sources, new Map())
  const known = answering.get(sources)
  if (!known.has(target)) {
    seen.add(target)
    const text = sources[target]
    const script = target.endsWith('.vue') ? scriptOf(text) : text
    known.set(target, answerHolders(script, { path: target, sources, seen }).size > 0)
  }
  return known.get(target)
}

function scriptOf(text) {
  const { descriptor } = parse(text)
  return `${descriptor.script?.content ?? ''}\n${descriptor.scriptSetup?.content ?? ''}`
}

// The offsets (in the script) of each list of an answer mapped into a render
// function's h(), outside the one list component.
function renderedAnswerLists(script, holders) {
  if (holders.size === 0) return []
  let ast
  try {
    ast = parseScript(script)
  } catch {
    return []
  }
  const renderers = new Set()
  for (const node of ast.program.body) {
    if (node.type === 'ImportDeclaration' && node.source.value === 'vue') {
      node.specifiers.forEach(s => s.imported?.name === 'h' && renderers.add(s.local.name))
    }
  }
  if (renderers.size === 0) return []
  const found = []
  const inRender = []
  walk(ast, {
    enter(n) {
      const isRender = n.type === 'CallExpression' && n.callee.type === 'Identifier' && renderers.has(n.callee.name)
      if (isRender) inRender.push(n.arguments[0]?.type === 'Identifier' && n.arguments[0].name === ANSWER_LIST)
      const listCall =
        n.type === 'CallExpression' &&
        /MemberExpression$/.test(n.callee.type) &&
        LIST_CALLS.has(n.callee.property?.name) &&
        inRender.length > 0 &&
        !inRender.includes(true)
      if (listCall && reachesAnswer(n.callee.object, holders, new Set())) found.push(n.start)
    },
    leave(n) {
      if (n.type === 'CallExpression' && n.callee.type === 'Identifier' && renderers.has(n.callee.name)) inRender.pop()
    },
  })
  return found
}

function listSource(directive) {
  const text = directive.forParseResult?.source?.content ?? ''
  try {
    return babelParse(`(${text})`, { plugins: ['typescript'] }).program.body[0].expression
  } catch {
    return null
  }
}

// The offsets (in the file) of each list of an answer drawn whole: a `v-for`
// of a component's template, or a list mapped into a render function, in a
// component or a script module. `sources` (path -> text, paths as "/src/...")
// and `path` let the answers of the page's composables be followed.
export function unboundedAnswerLists(text, { path, sources } = {}) {
  if (!path?.endsWith('.vue')) {
    const holders = answerHolders(text, { path, sources })
    return renderedAnswerLists(text, holders)
  }
  const { descriptor } = parse(text)
  const blocks = [descriptor.script, descriptor.scriptSetup].filter(Boolean)
  const script = blocks.map(b => b.content).join('\n')
  const holders = answerHolders(script, { path, sources })
  if (holders.size === 0) return []
  const found = []
  for (const block of blocks) {
    renderedAnswerLists(block.content, holders).forEach(offset => found.push(block.loc.start.offset + offset))
  }
  if (!descriptor.template?.ast) return found
  const visit = (node, virtual) => {
    const children = node.children ?? []
    children.forEach((child, i) => {
      if (child.type !== ELEMENT) {
        visit(child, virtual)
        return
      }
      const inVirtual = virtual || child.tag === ANSWER_LIST
      const before = children.slice(0, i).filter(c => c.type !== 2 || c.content.trim() !== '').at(-1)
      const drawnWhole = before?.type === COMMENT && DRAWN_WHOLE.test(before.content)
      for (const prop of child.props) {
        if (prop.type !== DIRECTIVE || prop.name !== 'for' || inVirtual || drawnWhole) continue
        const source = listSource(prop)
        if (source && reachesAnswer(source, holders, new Set())) found.push(prop.loc.start.offset)
      }
      visit(child, inVirtual)
    })
  }
  visit(descriptor.template.ast, false)
  return found.sort((a, b) => a - b)
}
