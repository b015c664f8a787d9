import { fileURLToPath, URL } from 'node:url'
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'
import vuetify from 'vite-plugin-vuetify'

export default defineConfig({
  plugins: [vue(), vuetify({ autoImport: true })],
  // Menu titles are compiled without generated code: the page's policy allows no eval.
  define: {
    __INTLIFY_JIT_COMPILATION__: true,
    __INTLIFY_DROP_MESSAGE_COMPILER__: false,
    __VUE_I18N_FULL_INSTALL__: true,
    __VUE_I18N_LEGACY_API__: false,
    __INTLIFY_PROD_DEVTOOLS__: false,
  },
  resolve: {
    alias: { '@': fileURLToPath(new URL('./src', import.meta.url)) },
  },
  // The program serves the page from its own origin; the development server
  // passes calls on to a running program on its default port.
  server: {
    port: 5173,
    strictPort: true,
    proxy: Object.fromEntries(
      // Not '/asset' alone: that prefix would also take the page's own /assets/.
      ['/ipc', '/events', '^/asset/', '/launch'].map(p => [
        p,
        {
          target: 'http://127.0.0.1:17417',
          changeOrigin: true,
          // The program accepts only its own origin; the page's is the development server's.
          configure: proxy => proxy.on('proxyReq', req => req.removeHeader('origin')),
        },
      ]),
    ),
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // A module preload polyfill would be an inline script the policy refuses.
    modulePreload: { polyfill: false },
    // The main module carries the whole icon set on purpose: no icon is fetched.
    chunkSizeWarningLimit: 3000,
  },
  test: {
    environment: 'node',
    // Each test file still gets a fresh worker and module graph; a thread
    // starts at a fraction of a process's cost, and no test touches process-wide state.
    pool: 'threads',
    include: ['src/**/*.test.js'],
    // Mounting the whole app with a fresh module graph can take seconds on a
    // busy machine; a slow start is not a failure.
    testTimeout: 20000,
    // Tests in the plain 'node' environment that reach Vuetify load its modules
    // one by one; they import their style sheets, which the test build handles.
    server: { deps: { inline: ['vuetify'] } },
    // For the document tests Vuetify is bundled once per run instead of being
    // compiled and loaded as hundreds of modules by every test file. Its
    // components' own entry points lead to the same bundle (the same classes,
    // so one set of injection keys).
    alias: [{ find: /^vuetify\/components\/\w+$/, replacement: 'vuetify/components' }],
    deps: {
      optimizer: {
        client: {
          enabled: true,
          include: ['vuetify', 'vuetify/components', 'vuetify/directives', 'vuetify/locale'],
          rolldownOptions: {
            // The tests load no style sheets (the test build empties them anyway);
            // left out of the bundle, they need no module of their own either.
            plugins: [
              {
                name: 'test-vuetify-no-styles',
                resolveId: id => (id.endsWith('.css') ? '\0test-vuetify-empty-style' : null),
                load: id => (id === '\0test-vuetify-empty-style' ? '' : null),
              },
            ],
          },
        },
      },
    },
  },
})
