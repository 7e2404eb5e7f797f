// `window.__trnvBench`: what a measuring harness reads. Part of the normal page, not of a special
// build.

export interface BenchHook {
  /** The live renderer instance, or null before it is mounted. */
  graph: unknown;
  /** Milliseconds from navigation start to the first frame composited with graph data. */
  firstDataFrameMs: number | null;
}

export const benchHook: BenchHook = { graph: null, firstDataFrameMs: null };

declare global {
  interface Window {
    __trnvBench?: BenchHook;
  }
}

export function publishBenchHook(): void {
  (globalThis as unknown as Window).__trnvBench = benchHook;
}

/**
 * Stores the renderer and stamps the first data frame once per page load. Two animation frames:
 * a frame callback runs before its frame is composited, and the second cannot run until the
 * first frame has gone out.
 */
export function markRendererMounted(graph: unknown): void {
  benchHook.graph = graph;
  if (benchHook.firstDataFrameMs !== null) return;
  requestAnimationFrame(() => {
    requestAnimationFrame(() => {
      if (benchHook.firstDataFrameMs === null) benchHook.firstDataFrameMs = performance.now();
    });
  });
}
