// Positions of the renderer's tracked points read back without waiting on a simulation step.
//
//   const reader = new TrackedReader(graph);
//   reader.poll();        // a completed copy of the tracked positions, or null; starts the next copy
//   reader.forget();      // the tracked list changed: copies under way describe other points
//
// The renderer keeps the tracked points' positions in a small float framebuffer, one texel per
// tracked point in the order of the tracked list. Its own reader copies that framebuffer into
// script memory at once, which makes the page wait for everything the GPU was given before, the
// whole simulation step included. Here a tick only asks the GPU to copy the framebuffer into a
// pixel-pack buffer. Once the frame has been handed over, a fence follows it, and the page looks
// at the fence between frames; when it has signalled, the GPU has nothing of this page's left to
// do with the copy's frame. Taking the bytes is still a round trip to the GPU process, which
// waits for the frames queued behind that one; with software WebGL that is most of a frame, and
// the GPU seldom catches up while the simulation runs. So the wait of the last take sets how many
// ticks pass before the next copy, keeping the readbacks near `TAKE_BUDGET_MS` a tick on average
// (every tick on a hardware GPU), and a new tracked list is read at the next tick. When the
// renderer does not expose what this needs, `supported` is false and the caller reads the
// renderer's way.
import type { Graph } from '@cosmos.gl/graph';

/** The renderer's internals this reads; private members of its classes, reached by name. */
interface LumaFramebuffer {
  handle: WebGLFramebuffer;
  width: number;
  height: number;
  destroyed?: boolean;
}

interface RendererInternals {
  device?: { gl?: WebGL2RenderingContext };
  points?: { trackedPositionsFbo?: LumaFramebuffer; trackedIndices?: number[] };
}

interface Copy {
  fence: WebGLSync | null;
  indices: number[];
  texels: number;
  generation: number;
}

/** How often the page looks at a copy's fence between frames. */
const WATCH_MS = 8;
/** The average time per tick that taking copies may cost the page. */
const TAKE_BUDGET_MS = 5;
/** The most ticks between two copies, however long a take waited. */
const MAX_TICKS_BETWEEN = 30;

export class TrackedReader {
  private buffer: WebGLBuffer | null = null;
  private bufferBytes = 0;
  private pending: Copy | null = null;
  private latest: Map<number, [number, number]> | null = null;
  private generation = 0;
  private ticksToWait = 0;

  constructor(private readonly graph: Graph) {}

  private internals(): { gl: WebGL2RenderingContext; fbo: LumaFramebuffer; indices: number[] } | null {
    const inner = this.graph as unknown as RendererInternals;
    const gl = inner.device?.gl;
    const fbo = inner.points?.trackedPositionsFbo;
    const indices = inner.points?.trackedIndices;
    if (!gl || typeof gl.fenceSync !== 'function' || !fbo || fbo.destroyed || !indices) return null;
    return { gl, fbo, indices };
  }

  get supported(): boolean {
    return this.internals() !== null;
  }

  /** Drops the copies under way and the last one taken: they describe another tracked list. */
  forget(): void {
    this.generation += 1;
    this.latest = null;
    this.ticksToWait = 0;
  }

  /** The last completed copy; starts the next one when none is under way. */
  poll(): ReadonlyMap<number, [number, number]> | null {
    const found = this.internals();
    if (!found) return this.latest;
    if (this.pending) return this.latest;
    if (this.ticksToWait > 0) this.ticksToWait -= 1;
    else this.start(found.gl, found.fbo, found.indices);
    return this.latest;
  }

  /** Between frames: takes the copy once its fence has signalled, else looks again shortly. */
  private watch(gl: WebGL2RenderingContext, copy: Copy): void {
    setTimeout(() => {
      if (this.pending !== copy || copy.fence === null) return;
      if (gl.getSyncParameter(copy.fence, gl.SYNC_STATUS) === gl.SIGNALED) this.take(gl, copy);
      else this.watch(gl, copy);
    }, WATCH_MS);
  }

  private take(gl: WebGL2RenderingContext, copy: Copy): void {
    if (copy.fence !== null) gl.deleteSync(copy.fence);
    this.pending = null;
    if (copy.generation !== this.generation || this.buffer === null) return;
    const texels = new Float32Array(copy.texels * 4);
    const previous = gl.getParameter(gl.PIXEL_PACK_BUFFER_BINDING) as WebGLBuffer | null;
    gl.bindBuffer(gl.PIXEL_PACK_BUFFER, this.buffer);
    const before = performance.now();
    gl.getBufferSubData(gl.PIXEL_PACK_BUFFER, 0, texels);
    const waited = performance.now() - before;
    gl.bindBuffer(gl.PIXEL_PACK_BUFFER, previous);
    this.ticksToWait = Math.min(MAX_TICKS_BETWEEN, Math.ceil(waited / TAKE_BUDGET_MS) - 1);
    const positions = new Map<number, [number, number]>();
    copy.indices.forEach((slot, i) => {
      positions.set(slot, [texels[4 * i] as number, texels[4 * i + 1] as number]);
    });
    this.latest = positions;
  }

  private start(gl: WebGL2RenderingContext, fbo: LumaFramebuffer, indices: number[]): void {
    if (indices.length === 0) return;
    const texels = fbo.width * fbo.height;
    const bytes = texels * 16;
    const previousPack = gl.getParameter(gl.PIXEL_PACK_BUFFER_BINDING) as WebGLBuffer | null;
    if (this.buffer === null) this.buffer = gl.createBuffer();
    gl.bindBuffer(gl.PIXEL_PACK_BUFFER, this.buffer);
    if (bytes !== this.bufferBytes) {
      gl.bufferData(gl.PIXEL_PACK_BUFFER, bytes, gl.STREAM_READ);
      this.bufferBytes = bytes;
    }
    const previousFramebuffer = (gl.bindFramebuffer as unknown as (target: number, fb: WebGLFramebuffer) => WebGLFramebuffer | null)(gl.FRAMEBUFFER, fbo.handle);
    gl.readBuffer(gl.COLOR_ATTACHMENT0);
    gl.readPixels(0, 0, fbo.width, fbo.height, gl.RGBA, gl.FLOAT, 0);
    gl.bindFramebuffer(gl.FRAMEBUFFER, previousFramebuffer ?? null);
    gl.bindBuffer(gl.PIXEL_PACK_BUFFER, previousPack);
    const copy: Copy = { fence: null, indices: [...indices], texels: Math.min(texels, indices.length), generation: this.generation };
    this.pending = copy;
    // A microtask runs once the renderer's frame callback has returned, its drawing handed over.
    queueMicrotask(() => {
      copy.fence = gl.fenceSync(gl.SYNC_GPU_COMMANDS_COMPLETE, 0);
      if (copy.fence === null) {
        this.pending = null;
        return;
      }
      gl.flush();
      this.watch(gl, copy);
    });
  }
}
