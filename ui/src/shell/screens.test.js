import { describe, expect, it } from 'vitest'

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
