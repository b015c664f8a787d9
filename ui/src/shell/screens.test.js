import { describe, expect, it } from 'vitest'
import { FIGURE_FIELD, FILE_PICKER, FOCUS_MODULE, brokenRules } from './pageRules'

const DATE_FIELD = '/src/components/DateField.vue'
import { brokenStructure } from './pageStructure'

describe('the screens', () => {
  // Every command goes through its subsystem's service module, one function
  // each: a screen that called the bridge itself would name a command twice.
  const screens = import.meta.glob('/src/**/*.vue', { query: '?raw', import: 'default', eager: true })

  it('call no command through the bridge themselves', () => {
    const direct = Object.entries(screens)
      .filter(([, text]) => /import\s*\{[^}]*\binvoke\b[^}]*\}\s*from\s*'@\/shell\/bridge'/.test(text))
      .map(([path]) => path)
    expect(Object.keys(screens).length).toBeGreaterThan(50)
    expect(direct).toEqual([])
  })
})

describe('the page sources', () => {
  const sources = {
    ...import.meta.glob(['/src/**/*.vue', '/src/**/*.js', '!/src/**/*.test.js', '!/src/testing/**'], {
      query: '?raw',
      import: 'default',
      eager: true,
    }),
  }

  it('name each command in its service module and draw no answer\'s list whole', () => {
    const broken = Object.entries(sources).flatMap(([path, text]) => brokenRules(path, text, sources).map(b => `${path}:${b.line} ${b.what}`))
    expect(Object.keys(sources).length).toBeGreaterThan(100)
    expect(broken).toEqual([])
    // Every script is parsed, and the composables it imports with it, which
    // takes seconds on a busy machine.
  }, 120_000)

  it('read figures through one field, move the focus through one module and never by a timer, and open no dialog after an await, as the compiler sees them', () => {
    const broken = brokenStructure(sources).map(b => `${b.path}:${b.line} ${b.what}`)
    expect(broken).toEqual([])
    // Compiling every template takes seconds on a busy machine.
  }, 120_000)

  const vue = (template, script = '') => `<template>\n${template}\n</template>\n<script setup>\n${script}\n</script>\n`
  // The focus as the engine moves it: the page's own moveFocus, imported
  // from the focus module as the screens import it.
  const moving = "import { moveFocus } from '@/shell/focus'\n"
  const wait = 'const wait = ms => new Promise(resolve => setTimeout(resolve, ms))\n'
  it.each([
    ['field.value?.focus()', '/src/a/a.js', 1],
    ['el.focus({ preventScroll: true })', '/src/a/a.js', 1],
    ['el.focus?.()', '/src/a/a.js', 1],
    ['el.focus ()', '/src/a/a.js', 1],
    ["el['focus']()", '/src/a/a.js', 1],
    ['el[`focus`]()', '/src/a/a.js', 1],
    ["const FOCUS = 'focus'\nel[FOCUS]()", '/src/a/a.js', 1],
    ['const f = el.focus.bind(el)', '/src/a/a.js', 1],
    ['export function focusIt(el) {\n  el.focus()\n}', '/src/a/a.js', 1],
    ["import { field } from 'elsewhere'\nfield.focus()", '/src/a/a.js', 1],
    ['queueMicrotask(() => el.focus())', '/src/a/a.js', 1],
    [vue('<button @click="field.focus()" />'), '/src/a/A.vue', 1],
    ['el.focus()', FOCUS_MODULE, 0],
    ['input.focus()', FILE_PICKER, 0],
    ['frame.contentWindow.focus()', '/src/a/a.js', 0],
    ['const w = frame.contentWindow\nw.focus()', '/src/a/a.js', 0],
    ['window.focus()', '/src/a/a.js', 0],
    ['el.onfocus = () => {}', '/src/a/a.js', 0],
    [`${moving}setTimeout(() => moveFocus(field.value), 150)`, '/src/a/a.js', 1],
    [`${moving}setTimeout(moveFocus, 200, el)`, '/src/a/a.js', 1],
    [`${moving}window.setTimeout(() => moveFocus(el))`, '/src/a/a.js', 1],
    [`${moving}requestAnimationFrame(() => moveFocus(el))`, '/src/a/a.js', 1],
    [`${moving}const focusIt = el => moveFocus(el, { select: true })\nsetTimeout(focusIt, 200, el)`, '/src/a/a.js', 1],
    // Refused where the helper is handed the focus, and at the timer it hands it to.
    [`${moving}const later = deps.later ?? ((fn, ms) => setTimeout(fn, ms))\nlater(() => moveFocus(el), 500)`, '/src/a/a.js', 2],
    [`${moving}const later = (fn, ms) => setTimeout(() => fn(), ms)\nlater(() => moveFocus(el), 500)`, '/src/a/a.js', 2],
    ['setTimeout(() =>\n  nextTick(() => {\n    field.value?.select()\n  }), 200)', '/src/a/a.js', 1],
    [`${moving}async function go() {\n  await new Promise(r => setTimeout(r, 200))\n  moveFocus(el)\n}`, '/src/a/a.js', 1],
    [`${moving}${wait}async function go() {\n  await wait(200)\n  nextTick(() => moveFocus(el))\n}`, '/src/a/a.js', 1],
    [`${moving}${wait}async function pause() {\n  await wait(200)\n}\nasync function go() {\n  await pause()\n  moveFocus(el)\n}`, '/src/a/a.js', 1],
    [`${moving}${wait}wait(200).then(() => moveFocus(el))`, '/src/a/a.js', 1],
    [`${moving}setTimeout(() => router.push("/x"), 800)\nmoveFocus(field)`, '/src/a/a.js', 0],
    [`${moving}moveFocus(field.value, { select: true })`, '/src/a/a.js', 0],
    ['setTimeout(() => {\n  window.focus()\n  window.print()\n}, 50)', '/src/a/a.js', 0],
    [`${moving}async function go() {\n  await load()\n  moveFocus(el)\n}`, '/src/a/a.js', 0],
    [`${moving}async function go() {\n  await nextTick()\n  moveFocus(el)\n}`, '/src/a/a.js', 0],
    [`${moving}${wait}async function go() {\n  moveFocus(el)\n  await wait(200)\n}`, '/src/a/a.js', 0],
    [`${moving}${wait}load().then(() => moveFocus(el))`, '/src/a/a.js', 0],
  ])('%j in %s: %i focus refusal(s)', (text, path, count) => {
    const broken = brokenStructure({ [FOCUS_MODULE]: sources[FOCUS_MODULE], [path]: text }).filter(b => b.path === path)
    expect(broken).toHaveLength(count)
  })

  it('follows a callback a screen hands to a module into the timer that runs it', () => {
    const screen = vue('', "import { moveFocus } from '@/shell/focus'\nimport { createM } from './m'\ncreateM({ focusSearch: () => nextTick(() => moveFocus(x)) })")
    const module = focusSearch => `export function createM(deps) {\n  const { focusSearch = () => {} } = deps\n  setTimeout(${focusSearch}, 100)\n}`
    const broken = text => brokenStructure({ [FOCUS_MODULE]: sources[FOCUS_MODULE], '/src/a/A.vue': screen, '/src/a/m.js': text })
    expect(broken(module('focusSearch'))).toEqual([{ path: '/src/a/m.js', line: 3, what: 'a focus moved by a timer' }])
    expect(broken(module('() => console.log(deps)'))).toEqual([])
  })

  it('follows a constant of another module into a type', () => {
    const screen = vue('<input :type="FIGURE">', "import { FIGURE } from './kinds'")
    expect(brokenStructure({ '/src/a/A.vue': screen, '/src/a/kinds.js': "export const FIGURE = 'number'" })).toEqual([
      { path: '/src/a/A.vue', line: 1, what: 'a number input (figures go through FigureField)' },
    ])
  })

  it.each([
    ['a static type', vue('<VTextField v-model="x" type="number" />'), '/src/a/A.vue', 1],
    ['an unquoted type', vue('<input type=number>'), '/src/a/A.vue', 1],
    ['a bound type', vue(`<VTextField :type="'number'" />`), '/src/a/A.vue', 1],
    ['a type chosen', vue(`<VTextField :type="money ? 'number' : 'text'" />`), '/src/a/A.vue', 1],
    ['a template type', vue('<VTextField :type="`number`" />'), '/src/a/A.vue', 1],
    ['v-model.number', vue('<VTextField v-model.number="x" />'), '/src/a/A.vue', 1],
    ['an inputmode', vue('<input inputmode="numeric">'), '/src/a/A.vue', 1],
    ['the number component', vue('<VNumberInput v-model="x" />'), '/src/a/A.vue', 1],
    ['the number component by its tag', vue('<v-number-input v-model="x" />'), '/src/a/A.vue', 1],
    ['a render function', "import { h } from 'vue'\nexport default () => h('input', { type: 'number' })", '/src/a/a.js', 1],
    ['the number component imported', "import { VNumberInput } from 'vuetify/components'", '/src/a/a.js', 1],
    ['a type set', 'input.type = "number"', '/src/a/a.js', 1],
    ['an attribute set', "input.setAttribute('type', 'number')", '/src/a/a.js', 1],
    ['a bound type through a constant', vue('<VTextField :type="T" />', "const T = 'number'"), '/src/a/A.vue', 1],
    ['a type bound whole through a constant', vue('<input v-bind="{ type: T }">', "const T = 'number'"), '/src/a/A.vue', 1],
    ['a render function through a constant', "import { h } from 'vue'\nconst T = 'number'\nexport default () => h('input', { type: T })", '/src/a/a.js', 1],
    ['a type from a record of constants', "const KINDS = { money: 'number' }\ninput.type = KINDS.money", '/src/a/a.js', 1],
    ['a type set by a computed name', "const T = 'number'\ninput['type'] = T", '/src/a/a.js', 1],
    ['an attribute named by a constant', "const ATTR = 'type'\ninput.setAttribute(ATTR, 'number')", '/src/a/a.js', 1],
    ['a type handed to a helper', "import { h } from 'vue'\nconst field = type => h('input', { type })\nexport default () => field('number')", '/src/a/a.js', 1],
    ['a text type through a constant', vue('<VTextField :type="T" />', "const T = 'text'"), '/src/a/A.vue', 0],
    ['the figure field itself', vue('<VTextField type="number" inputmode="decimal" />'), FIGURE_FIELD, 0],
    ['a figure field', vue('<FigureField v-model="x" />'), '/src/a/A.vue', 0],
    ['a text typed "number"', vue('<p>type="number"</p>'), '/src/a/A.vue', 0],
    ['a date input', vue('<input type="date">'), '/src/a/A.vue', 1],
    ['a date text field', vue('<VTextField v-model="d" type="date" />'), '/src/a/A.vue', 1],
    ['a date field of the page by its tag', vue('<app-text-field v-model="d" type=DATE />'), '/src/a/A.vue', 1],
    ['a date type bound', vue(`<AppTextField :type="'date'" />`), '/src/a/A.vue', 1],
    ['a date type chosen', vue(`<VTextField :type="withTime ? 'datetime-local' : 'text'" />`), '/src/a/A.vue', 1],
    ['a month input by a template', vue('<VTextField :type="`month`" />'), '/src/a/A.vue', 1],
    ['a week input bound whole', vue(`<input v-bind="{ type: 'week' }">`), '/src/a/A.vue', 1],
    ['a date input in a render function', "import { h } from 'vue'\nexport default () => h('input', { type: 'date' })", '/src/a/a.js', 1],
    ['a date type set', "input.type = 'datetime-local'", '/src/a/a.js', 1],
    ['a date attribute set', "input.setAttribute('type', 'date')", '/src/a/a.js', 1],
    ['the date field', vue('<DateField v-model="d" label="Dari tanggal" />'), '/src/a/A.vue', 0],
    ['a date field that is no native input', vue('<VTextField v-model="d" type="text" />'), DATE_FIELD, 0],
    ['a date input in the date field itself', vue('<VTextField v-model="d" type="date" />'), DATE_FIELD, 1],
    ['a column of dates', "const columns = [{ key: 'created_at', kind: 'date' }]", '/src/a/a.js', 0],
    ['a text naming a date type', vue('<p>type="date"</p>'), '/src/a/A.vue', 0],
    ['an autofocus', vue('<AppTextField v-model="x" autofocus />'), '/src/a/A.vue', 1],
    ['a bound autofocus', vue('<input :autofocus="true">'), '/src/a/A.vue', 1],
    ['an autofocus set', 'el.autofocus = true', '/src/a/a.js', 1],
    ['an autofocus in the focus module', 'el.autofocus = true', FOCUS_MODULE, 0],
    ['the field that takes the keys', vue('<AppTextField v-model="x" data-takes-keys />'), '/src/a/A.vue', 0],
    [
      'a dialog opened after an await',
      vue('<VDialog v-model="open" />', 'async function go() {\n  await load()\n  open.value = true\n}'),
      '/src/a/A.vue',
      1,
    ],
    [
      'a dialog opened by Object.assign after an await',
      vue('<VDialog v-model="adjust.open" />', 'async function go() {\n  const p = await load()\n  Object.assign(adjust, { open: true, p })\n}'),
      '/src/a/A.vue',
      1,
    ],
    [
      "a ref's record opened after an await",
      vue('<VDialog :model-value="adjust.open" />', 'async function go() {\n  for await (const x of xs) use(x)\n  adjust.value = { open: true }\n}'),
      '/src/a/A.vue',
      1,
    ],
    [
      'a dialog opened before an await',
      vue('<VDialog v-model="open" />', 'async function go() {\n  open.value = true\n  await load()\n}'),
      '/src/a/A.vue',
      0,
    ],
    [
      'a dialog closed after an await',
      vue('<VDialog v-model="open" />', 'async function go() {\n  await save()\n  open.value = false\n}'),
      '/src/a/A.vue',
      0,
    ],
    [
      'a dialog opened in a callback of an awaiting function',
      vue('<VDialog v-model="open" />', 'async function go() {\n  button.onclick = () => { open.value = true }\n  await load()\n}'),
      '/src/a/A.vue',
      0,
    ],
    [
      'another field set after an await',
      vue('<VDialog v-model="open" />', 'async function go() {\n  await load()\n  busy.value = true\n}'),
      '/src/a/A.vue',
      0,
    ],
    [
      "a dialog opened in a promise's callback",
      vue('<VDialog v-model="open" />', 'function go() {\n  load().then(() => {\n    open.value = true\n  })\n}'),
      '/src/a/A.vue',
      1,
    ],
    [
      "a dialog a promise's answer decides",
      vue('<VDialog v-model="open" />', 'function go() {\n  load().then(units => {\n    if (units.length > 1) open.value = true\n  })\n}'),
      '/src/a/A.vue',
      0,
    ],
    [
      'a dialog opened by a helper after an await',
      vue('<VDialog v-model="open" />', 'function show() {\n  open.value = true\n}\nasync function go() {\n  await load()\n  show()\n}'),
      '/src/a/A.vue',
      1,
    ],
    [
      'a dialog opened by a helper through a constant after an await',
      vue('<VDialog v-model="open" />', 'const show = () => {\n  open.value = true\n}\nconst again = show\nasync function go() {\n  await load()\n  again()\n}'),
      '/src/a/A.vue',
      1,
    ],
    [
      "a helper handed to a promise's callback",
      vue('<VDialog v-model="open" />', 'function show() {\n  open.value = true\n}\nfunction go() {\n  load().then(show)\n}'),
      '/src/a/A.vue',
      1,
    ],
    [
      'a dialog opened by a helper before an await',
      vue('<VDialog v-model="open" />', 'function show() {\n  open.value = true\n}\nasync function go() {\n  show()\n  await load()\n}'),
      '/src/a/A.vue',
      0,
    ],
    [
      'a helper that opens only once it has awaited, called after an await',
      vue('<VDialog v-model="open" />', 'async function show() {\n  const found = await load()\n  if (found) open.value = true\n}\nasync function go() {\n  await save()\n  show()\n}'),
      '/src/a/A.vue',
      0,
    ],
    [
      'a dialog opened once an early return tested the answer',
      vue('<VDialog v-model="open" />', 'async function go() {\n  const found = await load()\n  if (!found) return\n  open.value = true\n}'),
      '/src/a/A.vue',
      0,
    ],
    [
      'a dialog opened once an early return tested something else',
      vue('<VDialog v-model="open" />', 'async function go(manual) {\n  await load()\n  if (!manual) return\n  open.value = true\n}'),
      '/src/a/A.vue',
      1,
    ],
    [
      'a dialog opened on the failure awaited',
      vue('<VDialog v-model="open" />', 'async function go() {\n  try {\n    await load()\n  } catch {\n    open.value = true\n  }\n}'),
      '/src/a/A.vue',
      0,
    ],
    [
      'a dialog opened by the helper whose answer is awaited',
      vue('<VDialog v-model="open" />', 'function ask() {\n  open.value = true\n  return new Promise(resolve => (answer = resolve))\n}\nasync function go() {\n  if (await ask()) save()\n}'),
      '/src/a/A.vue',
      0,
    ],
  ])('%s: %j in %s breaks %i structural rule(s)', (_, text, path, count) => {
    expect(brokenStructure({ [path]: text })).toHaveLength(count)
  })

  it('knows a component of the page that draws a dialog wherever it is opened', () => {
    const opened = vue('<MyDialog v-model="open" />', 'async function go() {\n  await load()\n  open.value = true\n}')
    expect(brokenStructure({ '/src/a/A.vue': opened })).toEqual([])
    expect(brokenStructure({ '/src/a/A.vue': opened, '/src/a/MyDialog.vue': vue('<VDialog :model-value="modelValue" />') })).toEqual([
      { path: '/src/a/A.vue', line: 7, what: 'a dialog opened after an await (open it at once and load into it)' },
    ])
  })

  // A dialog whose model a module's state holds: the counter's state module
  // hands its record to the screen, which hands a part of it to a dialog.
  const drawing = (template, script) => ({
    '/src/a/A.vue': vue(template, `import { createM } from './m'\n${script}`),
    '/src/a/D.vue': vue('<VDialog :model-value="dialog.open" />', 'defineProps({ dialog: Object })'),
  })
  const module = body => `import { reactive, ref } from 'vue'\nexport function createM() {\n  const state = reactive({ d: { open: false }, picker: false })\n${body}\n  return { state }\n}`
  const viaProp = drawing('<D :dialog="m.state.d" />', 'const m = createM()')
  it.each([
    ['a record a prop carries to a dialog, opened after an await', viaProp, module('  async function go() {\n    await load()\n    state.d = { open: true }\n  }'), [6]],
    ['the same record opened through its field', viaProp, module('  async function go() {\n    const x = await load()\n    state.d.open = x !== null\n  }'), [6]],
    [
      "a dialog's own model in a module's record",
      drawing('<VDialog v-model="m.state.picker" />', 'const m = createM()'),
      module('  async function go() {\n    await load()\n    Object.assign(state, { picker: true })\n  }'),
      [6],
    ],
    [
      'a ref the screen imports for a dialog',
      { '/src/a/A.vue': vue('<VDialog v-model="shown" />', "import { open as shown } from './m'") },
      "import { ref } from 'vue'\nexport const open = ref(false)\nexport async function go() {\n  await load()\n  open.value = true\n}",
      [5],
    ],
    ['a test on something else than the answer', viaProp, module('  async function go(manual) {\n    await load()\n    if (manual) state.d.open = true\n  }'), [6]],
    ['a dialog the answer decides', viaProp, module('  async function go() {\n    const units = await load()\n    if (units.length > 1) state.d = { open: true, units }\n  }'), []],
    ['a dialog opened before the await', viaProp, module('  async function go() {\n    state.d.open = true\n    state.d.rows = await load()\n  }'), []],
    ['another field set after the await', viaProp, module('  async function go() {\n    await load()\n    state.busy = true\n  }'), []],
    ['a helper of the module called after the await', viaProp, module('  function show() {\n    state.d = { open: true }\n  }\n  async function go() {\n    await load()\n    show()\n  }'), [9]],
    ["the module's promise callback", viaProp, module('  function go() {\n    load().then(() => {\n      state.d.open = true\n    })\n  }'), [6]],
    [
      "a dialog of the screen's own record",
      drawing('<D :dialog="other" />', "import { reactive } from 'vue'\nconst m = createM()\nconst other = reactive({ open: false })"),
      module('  async function go() {\n    await load()\n    state.d = { open: true }\n  }'),
      [],
    ],
  ])('%s: refused at the lines %j of the module', (_, screens, text, lines) => {
    const broken = brokenStructure({ ...screens, '/src/a/m.js': text })
    expect(broken.map(b => [b.path, b.line, b.what])).toEqual(lines.map(line => ['/src/a/m.js', line, 'a dialog opened after an await (open it at once and load into it)']))
  })

  it.each([
    ["useMasterTable('db_get_products_paginated', 'nama')", '/src/products/ProdukScreen.vue', 1],
    ['const page = { command: "db_get_member_paginated" }', '/src/master/pagedMaster.js', 1],
    ['invoke(`print_struk`, { bytes })', '/src/cashier/usePrint.js', 1],
    ["export const X = 'db_get_member_paginated'", '/src/master/masterService.js', 0],
    ["invoke('open_data_folder', { which })", '/src/backup/backupService.js', 0],
    ["invoke('db_get_setting', {})", '/src/settings/sub/otherService.js', 1],
    ["{ key: 'db_path' }, { key: 'media_dir' }", '/src/backup/backupPage.js', 0],
    ["{ key: 'db_path_lama' }", '/src/backup/backupPage.js', 1],
  ])('%j in %s breaks %i rule(s)', (text, path, count) => {
    expect(brokenRules(path, text)).toHaveLength(count)
  })
})

describe('the lists of answers', () => {
  const sfc = (script, template) => `<script setup>\n${script}\n</script>\n<template>\n${template}\n</template>\n`
  const answered = "import { ref } from 'vue'\nimport { getLaporan } from './laporanService'\nconst report = ref(null)\n" +
    'async function load() {\n  report.value = await getLaporan()\n}'
  it.each([
    ['a list of the answer itself', answered, '<div><tr v-for="p in report.persediaan" :key="p.id" /></div>', 1],
    ['the same list with a default', answered, '<div><tr v-for="p in report?.produk ?? []" :key="p.id" /></div>', 1],
    [
      'a list computed from the answer',
      `${answered}\nconst rows = computed(() => report.value?.rows ?? [])`,
      '<div><tr v-for="r in rows" :key="r.id" /></div>',
      1,
    ],
    [
      'a list destructured from an answer and kept',
      "import { getUsers } from '@/users/userService'\nconst list = ref([])\nasync function load() {\n  const { data } = await getUsers()\n  list.value = data\n}",
      '<div><tr v-for="u in list" :key="u.id" /></div>',
      1,
    ],
    [
      'the answer\'s list in a virtual scroller',
      answered,
      '<AnswerList v-slot="{ item }" :items="report.rows" key-field="id"><span v-for="c in report.kolom" :key="c">{{ item[c] }}</span></AnswerList>',
      0,
    ],
    [
      'the answer\'s list in a virtual scroller of the screen\'s own',
      answered,
      '<RecycleScroller v-slot="{ item }" :items="report.rows" key-field="id"><span v-for="c in report.kolom" :key="c">{{ item[c] }}</span></RecycleScroller>',
      2,
    ],
    [
      'a list that says why it stays short',
      answered,
      "<div>\n  <!-- drawn whole: a sale's lines, at most 500 -->\n  <tr v-for=\"l in report.items\" :key=\"l.id\" />\n</div>",
      0,
    ],
    ['a reason left out', answered, '<div><!-- drawn whole: --><tr v-for="l in report.items" :key="l.id" /></div>', 1],
    ['another comment', answered, '<div><!-- the lines --><tr v-for="l in report.items" :key="l.id" /></div>', 1],
    ['a constant list', `${answered}\nconst MODES = ['a', 'b']`, '<div><VBtn v-for="m in MODES" :key="m" /></div>', 0],
    ['a count', answered, '<div><span v-for="n in 5" :key="n" /></div>', 0],
    [
      'a page of a list table',
      "import { useMasterTable } from '@/master/useMasterTable'\nconst { rows } = useMasterTable('x')",
      '<div><tr v-for="r in rows" :key="r.id" /></div>',
      0,
    ],
    ['a row\'s own list inside an outer loop', answered, '<AnswerList v-slot="{ item }" :items="report.rows"><b v-for="t in item.tags" :key="t" /></AnswerList>', 0],
  ])('%s: %i refusal(s)', (_, script, template, count) => {
    expect(brokenRules('/src/a/A.vue', sfc(script, template))).toHaveLength(count)
  })

  it('is read from components only', () => {
    expect(brokenRules('/src/a/a.js', 'const html = \'<tr v-for="p in report.rows" />\'')).toEqual([])
  })
})

describe('an answer followed wherever it flows', () => {
  const sfc = (script, template) => `<script setup>\n${script}\n</script>\n<template>\n${template}\n</template>\n`
  const queued = apply =>
    "import { ref } from 'vue'\nimport { createLoadQueue } from '@/master/loadQueue'\nimport { getBarang } from './barangService'\n" +
    `const busy = ref(false)\nconst list = ref([])\nconst queue = createLoadQueue({ busy, perform: () => getBarang(), ${apply} })`
  const drawn = '<div><tr v-for="r in list" :key="r.id" /></div>'
  const inList = '<AnswerList v-slot="{ item }" :items="list"><span>{{ item.nama }}</span></AnswerList>'
  const composable =
    "import { ref } from 'vue'\nimport { getBarang } from './barangService'\n" +
    'export function useBarang() {\n  const rows = ref([])\n  const load = async () => (rows.value = (await getBarang()).data)\n  return { rows, load }\n}'
  const sources = {
    '/src/a/useBarang.js': composable,
    '/src/a/useFilter.js': "import { reactive } from 'vue'\nexport const useFilter = () => reactive({ modes: ['a', 'b'] })",
    '/src/a/useNested.js': "import { useBarang } from './useBarang'\nexport function useNested() {\n  const { rows } = useBarang()\n  return { rows }\n}",
  }
  const render = (body, extra = '') =>
    `import { h } from 'vue'\nimport AnswerList from '@/components/AnswerList.vue'\nimport { getBarang } from './barangService'\n${extra}` +
    `let rows = []\nexport async function load() {\n  rows = await getBarang()\n}\nexport default () => ${body}`
  it.each([
    ['the load queue\'s apply, a method', sfc(queued('apply(answer) {\n  list.value = answer.data\n}'), drawn), '/src/a/A.vue', 1],
    ['the load queue\'s apply, an arrow', sfc(queued('apply: answer => (list.value = answer)'), drawn), '/src/a/A.vue', 1],
    [
      'the load queue\'s apply, a function named',
      sfc(`${queued('apply: show')}\nfunction show({ data }) {\n  list.value = data\n}`, drawn),
      '/src/a/A.vue',
      1,
    ],
    ['the load queue\'s answer in the list component', sfc(queued('apply(answer) {\n  list.value = answer\n}'), inList), '/src/a/A.vue', 0],
    ['the load queue\'s fail', sfc(queued('apply() {}, fail: e => (list.value = [e])'), drawn), '/src/a/A.vue', 0],
    ['a composable that loads', sfc("import { useBarang } from './useBarang'\nconst { rows } = useBarang()", '<div><b v-for="r in rows" :key="r.id" /></div>'), '/src/a/A.vue', 1],
    ['a composable of a composable that loads', sfc("import { useNested } from '@/a/useNested'\nconst n = useNested()", '<div><b v-for="r in n.rows.value" :key="r.id" /></div>'), '/src/a/A.vue', 1],
    ['a composable that loads, in the list component', sfc("import { useBarang } from './useBarang'\nconst { rows } = useBarang()", '<AnswerList v-slot="{ item }" :items="rows"><b>{{ item.id }}</b></AnswerList>'), '/src/a/A.vue', 0],
    ['a composable that holds no answer', sfc("import { useFilter } from './useFilter'\nconst f = useFilter()", '<div><b v-for="m in f.modes" :key="m" /></div>'), '/src/a/A.vue', 0],
    ['a render function mapping the answer', render("h('ul', rows.map(r => h('li', r.nama)))"), '/src/a/list.js', 1],
    ['a render function in a component', sfc(`import { h } from 'vue'\nimport { getBarang } from './barangService'\nconst rows = await getBarang()\nconst Rows = () => h('ul', rows.flatMap(r => [h('li', r.nama)]))`, '<Rows />'), '/src/a/A.vue', 1],
    ['a render function through the list component', render("h(AnswerList, { items: rows }, { default: ({ item }) => h('li', item.nama) })"), '/src/a/list.js', 0],
    ['a render function mapping a constant', render("h('ul', ['a', 'b'].map(x => h('li', x)))"), '/src/a/list.js', 0],
    ['a virtual list of the library', "import { RecycleScroller } from 'vue-virtual-scroller'", '/src/a/list.js', 1],
    ['the framework\'s virtual list', sfc('', '<VVirtualScroll :items="xs" />'), '/src/a/A.vue', 1],
    ['the list component itself', "import { RecycleScroller } from 'vue-virtual-scroller'", '/src/components/AnswerList.vue', 0],
  ])('%s: %i refusal(s)', (_, text, path, count) => {
    expect(brokenRules(path, text, sources)).toHaveLength(count)
  })
})
