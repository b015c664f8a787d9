import { fileURLToPath, URL } from 'node:url'
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'
import vuetify from 'vite-plugin-vuetify'

export default defineConfig({
  plugins: [vue(), vuetify({ autoImport: true })],
  resolve: {
    alias: { '@': fileURLToPath(new URL('./src', import.meta.url)) },
  },
  // The program serves the page from its own origin; the development server
  // passes calls on to a running program on its default port.
  server: {
    port: 5173,
    strictPort: true,
    proxy: Object.fromEntries(
      ['/ipc', '/events', '/asset', '/launch'].map(p => [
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
  },
  test: {
    environment: 'node',
    include: ['src/**/*.test.js'],
  },
})
