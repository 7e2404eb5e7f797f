// Positions of the renderer's tracked points read back without waiting on a simulation step.
//
//   const reader = new TrackedReader(graph);
//   reader.tick(pixelsPerUnit); // a simulation tick: copies its positions when the pacer says so
//   reader.latestCopy();  // the last copy taken of the tracked positions, or null
//   reader.watch(slots);  // the slots whose labels are shown: their motion paces the copies
//   reader.invalidate();  // the points moved other than by the simulation: the next tick copies
//   reader.forget();      // the tracked list changed: a copy under way describes other points
//
// The renderer keeps the tracked points' positions in a small float framebuffer, one texel per
// tracked point in the order of the tracked list. Its own reader copies that framebuffer into
// script memory at once, which makes the page wait for everything the GPU was given before, the
// whole simulation step included. Taking bytes from the GPU is a round trip to the GPU process,
// which answers only once it has done every command queued before it: with software WebGL a
// frame or two of simulation while the renderer runs ahead of the GPU, whenever it is asked.
//
// So a tick asks the GPU to copy the framebuffer into a pixel-pack buffer once the renderer's
// frame has been handed over, with a fence behind it. The renderer's next frame waits for the
// fence: its frame callback does nothing until the fence has signalled, when nothing is queued
// behind the copy and taking the bytes costs a round trip and no wait. While a frame is held the
// GPU is still drawing the one before it, so the frame rate stays the GPU's. The labels of the next
// tick are placed from that copy, the positions of the frame on screen when it was taken, as the
// renderer's own reader gives the positions of the tick before. When the renderer does not
// expose what this needs, `supported` is false and the caller reads the renderer's way.
//
// Not every tick copies: once the shown points move less than a pixel a tick, the pacer spaces
// the copies so that no shown label lags its point by a pixel (see readback_pacer.ts).
import type { Graph } from '@cosmos.gl/graph';

import { ReadbackPacer } from './readback_pacer.js';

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
  renderFrame?: (now?: number) => void;
}

interface Copy {
  fence: WebGLSync | null;
  indices: number[];
  texels: number;
  generation: number;
  since: number;
  /** The pacer's number of the tick whose positions this holds. */
  tick: number;
}

/** A frame held longer than this is drawn anyway: a fence that never signals stops no drawing. */
const LONGEST_HOLD_MS = 5000;

export class TrackedReader {
  private buffer: WebGLBuffer | null = null;
  private bufferBytes = 0;
  private pending: Copy | null = null;
  private latest: Map<number, [number, number]> | null = null;
  /** The slots of `latest`, in the order of its copy: a copy of the same list refills it in place. */
  private latestIndices: number[] = [];
  /** The pacer's tick of `latest`. */
  private latestTick = 0;
  private texels = new Float32Array(0);
  private generation = 0;
  private readonly holding: boolean;
  private readonly pacer = new ReadbackPacer();
  private watched: ReadonlySet<number> = new Set();
  /** Counts the copies taken: a caller that placed from one knows when another has arrived. */
  version = 0;

  constructor(private readonly graph: Graph) {
    this.holding = this.holdFrames();
  }

  private internals(): { gl: WebGL2RenderingContext; fbo: LumaFramebuffer; indices: number[] } | null {
    const inner = this.graph as unknown as RendererInternals;
    const gl = inner.device?.gl;
    const fbo = inner.points?.trackedPositionsFbo;
    const indices = inner.points?.trackedIndices;
    if (!gl || typeof gl.fenceSync !== 'function' || !fbo || fbo.destroyed || !indices) return null;
    return { gl, fbo, indices };
  }

  /** Puts the fence's check in front of the renderer's frame callback. */
  private holdFrames(): boolean {
    const inner = this.graph as unknown as RendererInternals;
    const draw = inner.renderFrame;
    if (typeof draw !== 'function') return false;
    inner.renderFrame = (now?: number) => {
      if (this.mayDraw()) draw.call(this.graph, now);
    };
    return true;
  }

  get supported(): boolean {
    return this.holding && this.internals() !== null;
  }

  /** Drops the copy under way and the last one taken: they describe another tracked list. */
  forget(): void {
    this.generation += 1;
    this.latest = null;
    this.pacer.reset();
    const copy = this.pending;
    this.pending = null;
    const gl = this.internals()?.gl;
    if (copy?.fence && gl) gl.deleteSync(copy.fence);
  }

  /** The last copy taken, or null while the first copy of the tracked list is under way. */
  latestCopy(): ReadonlyMap<number, [number, number]> | null {
    return this.latest;
  }

  /**
   * A simulation tick: asks for a copy of this frame's positions when none is under way and the
   * shown points may have moved a pixel since the last copy. `pixelsPerUnit` is the camera's scale.
   */
  tick(pixelsPerUnit: number): void {
    if (!this.pacer.due(pixelsPerUnit)) return;
    const found = this.internals();
    if (found && this.pending === null && found.indices.length > 0) this.start(found.gl, found.fbo, found.indices, this.pacer.asked());
  }

  /** The slots whose labels are shown now. */
  watch(slots: ReadonlySet<number>): void {
    this.watched = slots;
  }

  /** The points were moved other than by the simulation (an upload, a reheat, a drag). */
  invalidate(): void {
    this.pacer.reset();
  }

  /** Before the renderer's frame: false while a copy's fence has not signalled. */
  private mayDraw(): boolean {
    const copy = this.pending;
    if (copy === null || copy.fence === null) return true;
    const gl = this.internals()?.gl;
    if (!gl) {
      this.pending = null;
      return true;
    }
    if (gl.getSyncParameter(copy.fence, gl.SYNC_STATUS) === gl.SIGNALED) {
      this.take(gl, copy);
      return true;
    }
    return performance.now() - copy.since > LONGEST_HOLD_MS;
  }

  private take(gl: WebGL2RenderingContext, copy: Copy): void {
    if (copy.fence !== null) gl.deleteSync(copy.fence);
    this.pending = null;
    if (copy.generation !== this.generation || this.buffer === null) return;
    if (this.texels.length !== copy.texels * 4) this.texels = new Float32Array(copy.texels * 4);
    const texels = this.texels;
    const previous = gl.getParameter(gl.PIXEL_PACK_BUFFER_BINDING) as WebGLBuffer | null;
    gl.bindBuffer(gl.PIXEL_PACK_BUFFER, this.buffer);
    gl.getBufferSubData(gl.PIXEL_PACK_BUFFER, 0, texels);
    gl.bindBuffer(gl.PIXEL_PACK_BUFFER, previous);
    this.version += 1;
    const latest = this.latest;
    const ticks = copy.tick - this.latestTick;
    this.latestTick = copy.tick;
    if (latest !== null && sameSlots(this.latestIndices, copy.indices)) {
      // How far the shown points went since the last copy, before it is overwritten.
      const watched = this.watched;
      let moved = 0;
      copy.indices.forEach((slot, i) => {
        const position = latest.get(slot) as [number, number];
        const x = texels[4 * i] as number;
        const y = texels[4 * i + 1] as number;
        if (watched.has(slot)) {
          const step = Math.hypot(x - position[0], y - position[1]);
          if (step > moved || Number.isNaN(step)) moved = step;
        }
        position[0] = x;
        position[1] = y;
      });
      this.pacer.landed(moved, ticks);
      return;
    }
    const positions = new Map<number, [number, number]>();
    copy.indices.forEach((slot, i) => {
      positions.set(slot, [texels[4 * i] as number, texels[4 * i + 1] as number]);
    });
    this.latest = positions;
    this.latestIndices = copy.indices;
    this.pacer.landed(null, ticks);
  }

  private start(gl: WebGL2RenderingContext, fbo: LumaFramebuffer, indices: number[], tick: number): void {
    const copy: Copy = { fence: null, indices: [...indices], texels: 0, generation: this.generation, since: performance.now(), tick };
    this.pending = copy;
    // A microtask runs once the renderer's frame callback has returned: the tick's tracked
    // positions are drawn and the frame is handed over.
    queueMicrotask(() => {
      if (this.pending !== copy) return;
      if (fbo.destroyed || !this.copy(gl, fbo)) {
        this.pending = null;
        return;
      }
      copy.texels = Math.min(fbo.width * fbo.height, copy.indices.length);
      copy.fence = gl.fenceSync(gl.SYNC_GPU_COMMANDS_COMPLETE, 0);
      if (copy.fence === null) {
        this.pending = null;
        return;
      }
      copy.since = performance.now();
      gl.flush();
    });
  }

  /** Asks the GPU to copy the framebuffer into the pixel-pack buffer; returns at once. */
  private copy(gl: WebGL2RenderingContext, fbo: LumaFramebuffer): boolean {
    const bytes = fbo.width * fbo.height * 16;
    if (bytes === 0) return false;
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
    return true;
  }
}

function sameSlots(a: readonly number[], b: readonly number[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i += 1) if (a[i] !== b[i]) return false;
  return true;
}
