// Which lists a component draws whole from a command's answer: a `v-for` in
// its template over a value its script fills from a service module's call,
// read as Vue's own compiler and Babel read the file, not as its text spells
// it. A large shop's answer may hold a row per product, so such a list is
// drawn inside a virtual scroller; a list that stays short whatever the shop's
// size (a page, a sale's lines) says why in a comment right before the
// element: <!-- drawn whole: a sale's lines, at most 500 -->.
import { babelParse, parse, walk } from 'vue/compiler-sfc'

// The components that draw only the rows in view.
const VIRTUAL_SCROLLERS = new Set(['RecycleScroller', 'DynamicScroller', 'VVirtualScroll', 'VDataTableVirtual'])
const SERVICE_IMPORT = /(^|\/)[a-zA-Z]+Service(\.js)?$/
const DRAWN_WHOLE = /^\s*drawn whole:\s*\S/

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

// The names of a script that hold what a service call answered: assigned
// from such a call, from another holder, or computed from one.
function answerHolders(script) {
  const holders = new Set()
  if (!script.trim()) return holders
  const ast = babelParse(script, { sourceType: 'module', plugins: ['typescript'] })
  const services = new Set()
  for (const node of ast.program.body) {
    if (node.type === 'ImportDeclaration' && SERVICE_IMPORT.test(node.source.value)) {
      node.specifiers.forEach(s => services.add(s.local.name))
    }
  }
  for (let grew = true; grew; ) {
    grew = false
    const add = name => {
      if (name && !holders.has(name)) {
        holders.add(name)
        grew = true
      }
    }
    walk(ast, {
      enter(n) {
        if (n.type === 'AssignmentExpression' && reachesAnswer(n.right, holders, services)) add(rootName(n.left))
        if (n.type === 'VariableDeclarator' && n.init && reachesAnswer(n.init, holders, services))
          boundNames(n.id).forEach(add)
      },
    })
  }
  return holders
}

function listSource(directive) {
  const text = directive.forParseResult?.source?.content ?? ''
  try {
    return babelParse(`(${text})`, { plugins: ['typescript'] }).program.body[0].expression
  } catch {
    return null
  }
}

// The offsets (in the file) of each `v-for` that draws an answer's list whole.
export function unboundedAnswerLists(text) {
  const { descriptor } = parse(text)
  if (!descriptor.template?.ast) return []
  const script = `${descriptor.script?.content ?? ''}\n${descriptor.scriptSetup?.content ?? ''}`
  const holders = answerHolders(script)
  if (holders.size === 0) return []
  const found = []
  const visit = (node, virtual) => {
    const children = node.children ?? []
    children.forEach((child, i) => {
      if (child.type !== ELEMENT) {
        visit(child, virtual)
        return
      }
      const inVirtual = virtual || VIRTUAL_SCROLLERS.has(child.tag)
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
  return found
}
