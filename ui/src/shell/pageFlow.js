// Where a value of the page's scripts can come from, read from their syntax
// trees as the engine would run them, not from how a source spells it: a
// name is what it was declared, assigned or imported as (across the page's
// own modules), a parameter is what its function's callers hand it, a call
// is what its function returns, and a member is the property of the object
// it reads. The structural page rules ask it what a `type`, a callee or an
// awaited promise can be, so a constant, a callback or a helper in between
// hides nothing from them. It answers what it can see and nothing more: a
// value from outside the page (a library, the browser) is the expression
// that reads it.

export const FUNCTION_TYPES = new Set(['FunctionDeclaration', 'FunctionExpression', 'ArrowFunctionExpression', 'ObjectMethod', 'ClassMethod'])

const SKIPPED_KEYS = new Set(['loc', 'leadingComments', 'trailingComments', 'innerComments', 'extra'])

// Every node of a tree, parents before children, in source order; `enter`
// answers false to skip a node's children.
export function walk(node, enter) {
  if (!node || typeof node.type !== 'string') return
  if (enter(node) === false) return
  for (const key of Object.keys(node)) {
    if (SKIPPED_KEYS.has(key)) continue
    const value = node[key]
    if (Array.isArray(value)) value.forEach(child => walk(child, enter))
    else if (value && typeof value.type === 'string') walk(value, enter)
  }
}

// The names an expression or pattern reads or binds.
export function namesIn(node) {
  const names = new Set()
  walk(node, n => {
    if (n.type === 'Identifier') names.add(n.name)
    return true
  })
  return names
}

export const isMember = node => node?.type === 'MemberExpression' || node?.type === 'OptionalMemberExpression'
export const isCall = node => node?.type === 'CallExpression' || node?.type === 'OptionalCallExpression' || node?.type === 'NewExpression'

// The names a script imports from the page's own modules: local name ->
// { from: the module's path, name: the name it exports }.
export function importsOf(scriptAst, path) {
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
      if (specifier.type === 'ImportDefaultSpecifier') found.set(specifier.local.name, { from, name: 'default' })
    }
  }
  return found
}

// The module a path names, as an import of it may leave out its extension.
export const moduleOf = (from, paths) => [from, `${from}.js`, `${from}/index.js`].find(p => paths.has(p)) ?? null

// The names a pattern binds, each with the keys that lead to it from the
// bound value and the default it takes when that is missing.
function patternNames(pattern, keys = [], fallback = null) {
  if (!pattern) return []
  if (pattern.type === 'Identifier') return [{ name: pattern.name, keys, fallback }]
  if (pattern.type === 'AssignmentPattern') return patternNames(pattern.left, keys, pattern.right)
  if (pattern.type === 'RestElement') return patternNames(pattern.argument, keys)
  if (pattern.type === 'ArrayPattern') return pattern.elements.flatMap((e, i) => patternNames(e, [...keys, String(i)]))
  if (pattern.type === 'ObjectPattern')
    return pattern.properties.flatMap(p =>
      p.type === 'RestElement' ? patternNames(p.argument, keys) : patternNames(p.value, [...keys, literalKey(p) ?? '']),
    )
  return []
}

// A property's or member's name as written, or null when it is computed
// from something other than a literal.
function literalKey(node) {
  const key = node.key ?? node.property
  if (!node.computed) return key?.type === 'Identifier' ? key.name : key?.value !== undefined ? String(key.value) : null
  return literalText(key)
}

// The text of a literal string or number (a template without holes too), or null.
function literalText(node) {
  if (node?.type === 'StringLiteral' || node?.type === 'NumericLiteral') return String(node.value)
  if (node?.type === 'TemplateLiteral' && node.expressions.length === 0) return node.quasis[0].value.cooked
  return null
}

// What a compiled template reads through its context is the script's name.
const CONTEXTS = new Set(['_ctx', '$setup', '$props', '$data'])

// Every name each unit binds, with how: { value } (declared or assigned),
// { of, keys, fallback } (destructured), { param, index, keys, fallback },
// { from, name } (imported); and what each unit exports.
function bindingsOf(unit) {
  const bindings = new Map()
  const exports = new Map()
  const bind = (name, entry) => bindings.set(name, [...(bindings.get(name) ?? []), entry])
  for (const tree of unit.trees) {
    for (const [name, imported] of importsOf(tree, unit.path)) bind(name, imported)
    walk(tree, node => {
      if (node.type === 'VariableDeclarator') {
        if (node.id.type === 'Identifier') bind(node.id.name, { value: node.init })
        else for (const { name, keys, fallback } of patternNames(node.id)) bind(name, { of: node.init, keys, fallback })
      }
      if (node.type === 'AssignmentExpression' && node.operator === '=' && node.left.type === 'Identifier') bind(node.left.name, { value: node.right })
      if (node.type === 'FunctionDeclaration' && node.id) bind(node.id.name, { value: node })
      if (FUNCTION_TYPES.has(node.type))
        node.params.forEach((param, index) => {
          for (const { name, keys, fallback } of patternNames(param)) bind(name, { param: node, index, keys, fallback })
        })
      if (node.type === 'ExportNamedDeclaration' && node.declaration) {
        const d = node.declaration
        if (d.id) exports.set(d.id.name, { local: d.id.name })
        for (const v of d.declarations ?? []) for (const { name } of patternNames(v.id)) exports.set(name, { local: name })
      }
      if (node.type === 'ExportNamedDeclaration' && !node.source)
        for (const s of node.specifiers) exports.set(s.exported.name ?? s.exported.value, { local: s.local.name })
      if (node.type === 'ExportDefaultDeclaration') exports.set('default', { value: node.declaration })
      return true
    })
  }
  return { bindings, exports }
}

// The flow of values over `units` ([{ path, trees: [syntax tree] }]).
export function pageFlow(units) {
  const byPath = new Map(units.map(unit => [unit.path, { ...unit, ...bindingsOf(unit) }]))
  const paths = new Set(byPath.keys())
  const unitOf = path => byPath.get(path)
  let callIndex = null
  const memo = new Map()

  // What a name can be in a unit; null when the unit binds no such name (a
  // global of the engine).
  function named(unit, name, seen, deep) {
    const entries = unit.bindings.get(name)
    if (!entries) return null
    return entries.flatMap(entry => {
      if ('value' in entry) return entry.value ? valuesIn(unit, entry.value, seen, deep) : []
      const fallback = entry.fallback ? valuesIn(unit, entry.fallback, seen, deep) : []
      if ('of' in entry) return [...properties(valuesIn(unit, entry.of, seen, deep), entry.keys, seen, deep), ...fallback]
      if ('param' in entry) {
        if (!deep) return fallback
        const handed = callersOf(entry.param).flatMap(({ unit: at, call }) => {
          const arg = call.arguments[entry.index]
          return arg && arg.type !== 'SpreadElement' ? valuesIn(at, arg, seen, deep) : []
        })
        return [...properties(handed, entry.keys, seen, deep), ...fallback]
      }
      const target = moduleOf(entry.from, paths)
      return target ? exported(unitOf(target), entry.name, seen, deep) : []
    })
  }

  function exported(unit, name, seen, deep) {
    const entry = unit.exports.get(name)
    if (!entry) return []
    return entry.local ? named(unit, entry.local, seen, deep) ?? [] : valuesIn(unit, entry.value, seen, deep)
  }

  // The values `keys` lead to from each of `values` (object literals only).
  function properties(values, keys, seen, deep) {
    let found = values
    for (const key of keys) {
      found = found.flatMap(({ unit, node }) => {
        if (node.type === 'ArrayExpression') return node.elements[Number(key)] ? valuesIn(unit, node.elements[Number(key)], seen, deep) : []
        if (node.type !== 'ObjectExpression') return []
        return node.properties.flatMap(p => {
          if (p.type === 'SpreadElement') return properties(valuesIn(unit, p.argument, seen, deep), [key], seen, deep)
          if (!keysOf(unit, p).includes(key)) return []
          return p.type === 'ObjectMethod' ? [{ unit, node: p }] : valuesIn(unit, p.value, seen, deep)
        })
      })
    }
    return found
  }

  // What a function returns: an arrow's expression, or its return statements.
  function returnsOf(unit, fn, seen, deep) {
    if (fn.body?.type !== 'BlockStatement') return fn.body ? valuesIn(unit, fn.body, seen, deep) : []
    const returned = []
    walk(fn.body, node => {
      if (node !== fn.body && FUNCTION_TYPES.has(node.type)) return false
      if (node.type === 'ReturnStatement' && node.argument) returned.push(node.argument)
      return true
    })
    return returned.flatMap(node => valuesIn(unit, node, seen, deep))
  }

  // `deep` follows parameters to their callers; the index of callers is
  // built without it.
  function valuesIn(unit, node, seen, deep) {
    if (!node || seen.has(node)) return []
    seen.add(node)
    const self = [{ unit, node }]
    switch (node.type) {
      case 'Identifier':
        return named(unit, node.name, seen, deep) ?? self
      case 'MemberExpression':
      case 'OptionalMemberExpression': {
        if (node.object.type === 'Identifier' && CONTEXTS.has(node.object.name) && !node.computed)
          return named(unit, node.property.name, seen, deep) ?? self
        const found = keysOf(unit, node).flatMap(key => properties(valuesIn(unit, node.object, seen, deep), [key], seen, deep))
        return found.length > 0 ? found : self
      }
      case 'LogicalExpression':
        return [...valuesIn(unit, node.left, seen, deep), ...valuesIn(unit, node.right, seen, deep)]
      case 'ConditionalExpression':
        return [...valuesIn(unit, node.consequent, seen, deep), ...valuesIn(unit, node.alternate, seen, deep)]
      case 'SequenceExpression':
        return valuesIn(unit, node.expressions.at(-1), seen, deep)
      case 'ParenthesizedExpression':
      case 'TSAsExpression':
      case 'TSNonNullExpression':
        return valuesIn(unit, node.expression, seen, deep)
      case 'CallExpression':
      case 'OptionalCallExpression':
        return [
          ...self,
          ...valuesIn(unit, node.callee, seen, deep)
            .filter(v => FUNCTION_TYPES.has(v.node.type))
            .flatMap(v => returnsOf(v.unit, v.node, seen, deep)),
        ]
      default:
        return self
    }
  }

  // The names a property or member can have: its literal name, or what its
  // computed key can be.
  function keysOf(unit, node) {
    const literal = literalKey(node)
    if (literal !== null) return [literal]
    if (!node.computed) return []
    return [...new Set(valuesIn(unit, node.key ?? node.property, new Set(), false).map(v => literalText(v.node)).filter(k => k !== null))]
  }

  // Every call of the page, by the function it calls.
  function callersOf(fn) {
    if (callIndex === null) {
      callIndex = new Map()
      for (const unit of byPath.values())
        for (const tree of unit.trees)
          walk(tree, node => {
            if (isCall(node))
              for (const v of valuesIn(unit, node.callee, new Set(), false))
                if (FUNCTION_TYPES.has(v.node.type)) callIndex.set(v.node, [...(callIndex.get(v.node) ?? []), { unit, call: node }])
            return true
          })
    }
    return callIndex.get(fn) ?? []
  }

  // What `node` of `unit` can be: [{ unit, node }].
  function values(unit, node) {
    if (!memo.has(node)) memo.set(node, valuesIn(unit, node, new Set(), true))
    return memo.get(node)
  }

  return {
    unitOf,
    values,
    keysOf: (unit, node) => keysOf(unit, node),
    // The functions `node` can be: [{ unit, fn }].
    functions: (unit, node) => values(unit, node).filter(v => FUNCTION_TYPES.has(v.node.type)).map(v => ({ unit: v.unit, fn: v.node })),
    // The texts `node` can be (literal strings and numbers).
    texts: (unit, node) => values(unit, node).map(v => literalText(v.node)).filter(t => t !== null),
    // Whether `node` reads a name the page does not bind (one of the engine's).
    global: (unit, node) => node?.type === 'Identifier' && !unit.bindings.has(node.name),
  }
}
