import { describe, expect, it } from 'vitest'
import { FIGURE_FIELD, FOCUS_MODULE, brokenRules } from './pageRules'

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

  it('read figures through one field and move the focus through one module, never by a timer', () => {
    const broken = Object.entries(sources).flatMap(([path, text]) => brokenRules(path, text).map(b => `${path}:${b.line} ${b.what}`))
    expect(Object.keys(sources).length).toBeGreaterThan(100)
    expect(broken).toEqual([])
  })

  it.each([
    ['<VTextField v-model="x" type="number" />', '/src/a/A.vue', 1],
    ['<VTextField v-model.number="x" />', '/src/a/A.vue', 1],
    ['<input inputmode="numeric">', '/src/a/A.vue', 1],
    ['input.type = "number"', '/src/a/a.js', 1],
    ['<VTextField type="number" />', FIGURE_FIELD, 0],
    ['<FigureField v-model="x" />', '/src/a/A.vue', 0],
    ['field.value?.focus()', '/src/a/A.vue', 1],
    ['el.focus({ preventScroll: true })', '/src/a/a.js', 1],
    ['el.focus()', FOCUS_MODULE, 0],
    ['frame.contentWindow.focus()', '/src/a/a.js', 0],
    ['window.focus()', '/src/a/a.js', 0],
    ['setTimeout(() => moveFocus(field.value), 150)', '/src/a/A.vue', 1],
    ['later(focusSearch, 500)', '/src/a/a.js', 1],
    ['setTimeout(() =>\n  nextTick(() => {\n    field.value?.select()\n  }), 200)', '/src/a/A.vue', 1],
    ['setTimeout(() => router.push("/x"), 800)\nmoveFocus(field)', '/src/a/A.vue', 0],
    ['moveFocus(field.value, { select: true })', '/src/a/A.vue', 0],
    ['setTimeout(() => {\n  window.focus()\n  window.print()\n}, 50)', '/src/a/a.js', 0],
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
