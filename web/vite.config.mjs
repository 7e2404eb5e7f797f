// The bundle the server embeds: relative URLs (the page works under any path prefix), an
// eight-character content hash in every name but the page's, and a source map beside each script.
// The renderer loads its WebGL2 device layer by a dynamic import, so that layer becomes the
// webgl-device file pair, and the bundler's module-loading helpers a small file of their own. The
// Cypher card loads its syntax editor the same way: the editor folder and CodeMirror become the
// cypher-editor file pair.
import { defineConfig } from 'vite';

// gl-bench (the renderer's frame meter) names its UMD file as the browser entry; its ES module
// is the one a bundler can read.
export const resolve = { alias: { 'gl-bench': 'gl-bench/dist/gl-bench.module.js' } };

export default defineConfig({
  base: './',
  resolve,
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    sourcemap: true,
    target: 'es2022',
    // The page loads one script; a preload polyfill would only add code to it.
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    // The renderer and d3 make the entry script about half a megabyte; that is expected here.
    chunkSizeWarningLimit: 1024,
    rollupOptions: {
      output: {
        entryFileNames: 'assets/[name]-[hash:8].js',
        chunkFileNames: (chunk) =>
          chunk.facadeModuleId?.includes('/src/editor/') ? 'assets/cypher-editor-[hash:8].js' : 'assets/[name]-[hash:8].js',
        assetFileNames: 'assets/[name]-[hash:8][extname]',
      },
    },
  },
});
