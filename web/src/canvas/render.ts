// The one GPU graph renderer of the explore view, and the only code that hands it data. A slot
// is a renderer point index and link j is the j-th pair of the slot view's links: nothing is
// renumbered here. The server lays out with y growing downward around the origin; the renderer's
// space runs over [0, 4096] with y growing upward, and a view wider than that space is scaled
// into it. Picking, tracked points and labels read the renderer's own positions, so they all see
// the one conversion made here.
import { Graph, type GraphConfig } from '@cosmos.gl/graph';

import type { Appearance } from './appearance.js';
import { type FitArea, fitCamera, type FitItem } from './fit.js';
import type { SlotView } from '../view/view.js';

export type LayoutMode = 'force' | 'deterministic' | 'static';
export type SeedAuthority = 'gpu' | 'server';

export interface LayoutAxes {
  mode: LayoutMode;
  simulation: boolean;
  drag: boolean;
  seedAuthority: SeedAuthority;
}

export const FORCE_AXES: Readonly<LayoutAxes> = Object.freeze({ mode: 'force', simulation: true, drag: true, seedAuthority: 'gpu' });
// The next two are equal and stay apart: one is a page's opt-in to reproducible pictures, the
// other the shared view's choice of a server-computed layout.
export const DETERMINISTIC_AXES: Readonly<LayoutAxes> = Object.freeze({
  mode: 'deterministic',
  simulation: false,
  drag: false,
  seedAuthority: 'server',
});
export const STATIC_AXES: Readonly<LayoutAxes> = Object.freeze({ mode: 'static', simulation: false, drag: false, seedAuthority: 'server' });

export const SPACE_SIZE = 4096;
/** Two points closer than a pixel are not blown up past this. */
export const MAX_FIT_ZOOM = 1000;

/**
 * What a framed fit keeps clear: `area` is the part of the canvas (`width` × `height` screen
 * pixels) that no bar covers, less a margin; `chip` the label chip drawn under a slot's circle.
 */
export interface FitFrame {
  width: number;
  height: number;
  area: FitArea;
  /** Boxes laid over the area's corners, which nothing shown may run under. */
  obstacles: readonly FitArea[];
  chip(slot: number): { halfWidth: number; drop: number } | null;
}
export const TARGET_SPAN_PX = 620;
export const POINT_SAMPLING_DISTANCE_PX = 24;
/** The decay is a number of ticks to settle, not a rate. */
export const FORCE_CONFIG = Object.freeze({
  simulationLinkDistance: 150,
  simulationLinkSpring: 0.15,
  simulationRepulsion: 4,
  simulationGravity: 0.12,
  simulationDecay: 300,
});

/** Determinism is opted into, never out of. */
export function layoutModeFromSearch(search: string): LayoutMode {
  return new URLSearchParams(search).get('deterministic') === '1' ? 'deterministic' : 'force';
}

export function axesFor(mode: LayoutMode | string): LayoutAxes {
  if (mode === 'deterministic') return { ...DETERMINISTIC_AXES };
  if (mode === 'static') return { ...STATIC_AXES };
  return { ...FORCE_AXES };
}

/**
 * The largest distance from the space's centre that a converted position reaches: the renderer
 * clamps every point into its space on each tick, so a seed past its edge would be drawn on the
 * edge. The margin keeps a circle drawn there whole and leaves the simulation room to push
 * outward before it meets the edge.
 */
export const SEED_HALF_SPAN = SPACE_SIZE / 2 - 256;

/** The largest absolute finite coordinate, x and y together; 0 when there is none. */
function serverExtent(positions: ArrayLike<number>): number {
  let extent = 0;
  for (let i = 0; i < positions.length; i += 1) {
    const value = positions[i] as number;
    if (Number.isFinite(value)) extent = Math.max(extent, Math.abs(value));
  }
  return extent;
}

/**
 * Renderer units per server unit for a view: 1 while every position lies within SEED_HALF_SPAN
 * of the origin, else the scale that brings the farthest one to that distance. The server's
 * spiral places a slot 140 units a cell from the origin, so a view of several thousand slots
 * reaches far past the renderer's space.
 */
export function spaceScaleFor(positions: ArrayLike<number>): number {
  const extent = serverExtent(positions);
  return extent > SEED_HALF_SPAN ? SEED_HALF_SPAN / extent : 1;
}

/** Shifted by half the space and flipped in y, after the view's scale (`spaceScaleFor`). */
export function toRendererSpace(positions: Float32Array, scale = spaceScaleFor(positions)): Float32Array {
  const out = new Float32Array(positions.length);
  const half = SPACE_SIZE / 2;
  for (let i = 0; i + 1 < positions.length; i += 2) {
    out[i] = (positions[i] as number) * scale + half;
    out[i + 1] = -(positions[i + 1] as number) * scale + half;
  }
  return out;
}

/**
 * The same payload gets the same zoom at any window size: the extent is measured from the origin
 * over finite coordinates, as the renderer holds them after the view's scale, and the viewport is
 * never measured.
 */
export function zoomFor(positions: ArrayLike<number>): number {
  const extent = serverExtent(positions) * spaceScaleFor(positions);
  return extent === 0 ? 1 : TARGET_SPAN_PX / (2 * extent);
}

/** Modifies `seeded` (a private copy in renderer space) in place and returns it. */
export function mergePositions(seeded: Float32Array, live: ArrayLike<number> | null | undefined, authority: SeedAuthority): Float32Array {
  if (authority === 'server' || !live) return seeded;
  const length = Math.min(seeded.length, live.length) & ~1;
  for (let i = 0; i < length; i += 2) {
    // Absence is the server's call; a live pair that is not a position never wins.
    if (Number.isNaN(seeded[i])) continue;
    const x = live[i];
    const y = live[i + 1];
    if (x === undefined || y === undefined || !Number.isFinite(x) || !Number.isFinite(y)) continue;
    seeded[i] = x;
    seeded[i + 1] = y;
  }
  return seeded;
}

/**
 * Two opposite corners of each slot's drawn circle (`radius` in renderer units), for a fit that
 * shows whole circles: a fit over the centres alone leaves half of an outer circle past the
 * canvas edge. Slots without a finite position are left out.
 */
export function circleCorners(positions: ArrayLike<number>, slots: readonly number[], radius: (slot: number) => number): number[] {
  const corners: number[] = [];
  for (const slot of slots) {
    const x = positions[2 * slot];
    const y = positions[2 * slot + 1];
    if (x === undefined || y === undefined || !Number.isFinite(x) || !Number.isFinite(y)) continue;
    const r = Math.max(0, radius(slot));
    corners.push(x - r, y - r, x + r, y + r);
  }
  return corners;
}

export function baseConfig(axes: LayoutAxes, zoom: number): GraphConfig {
  return {
    enableSimulation: axes.simulation,
    ...(axes.simulation ? FORCE_CONFIG : {}),
    rescalePositions: false,
    transitionDuration: 0,
    fitViewOnInit: false,
    spaceSize: SPACE_SIZE,
    initialZoomLevel: zoom,
    randomSeed: 'tarnel-visual',
    backgroundColor: '#0d1117',
    scalePointsOnZoom: true,
    renderLinks: true,
    linkWidthScale: 1,
    pointSizeScale: 1,
    enableDrag: axes.drag,
    renderHoveredPointRing: true,
    hoveredPointCursor: 'pointer',
    hoveredPointRingColor: '#f0f6fc',
    focusedPointRingColor: '#f0f6fc',
    outlinedPointRingColor: '#f0883e',
    pointGreyoutOpacity: 0.18,
    linkGreyoutOpacity: 0.08,
    pointSamplingDistance: POINT_SAMPLING_DISTANCE_PX,
    attribution: 'cosmos.gl',
  } as GraphConfig;
}

export class Surface {
  private current: LayoutAxes;

  constructor(
    readonly graph: Graph,
    axes: LayoutAxes,
  ) {
    this.current = { ...axes };
  }

  get axes(): Readonly<LayoutAxes> {
    return this.current;
  }

  /** In the order the renderer requires: the simulation is gone before the caller's upload lands. */
  setAxes(axes: LayoutAxes): void {
    const wasRunning = this.current.simulation;
    this.current = { ...axes };
    if (!axes.simulation) {
      this.graph.setConfigPartial({ enableSimulation: false, enableDrag: axes.drag });
    } else if (!wasRunning) {
      // The parts that read the force settings are rebuilt, so they are given again.
      this.graph.setConfigPartial({ enableSimulation: true, enableDrag: axes.drag, ...FORCE_CONFIG });
    } else {
      this.graph.setConfigPartial({ enableDrag: axes.drag });
    }
  }

  /** Whole arrays only: the renderer's setters replace their buffers. */
  upload(view: SlotView, appearance: Appearance, authority?: SeedAuthority): void {
    const live = this.graph.getPointPositions();
    const positions = mergePositions(toRendererSpace(view.positions), live.length > 0 ? live : null, authority ?? this.current.seedAuthority);
    this.graph.setPointPositions(positions, true);
    this.graph.setLinks(Float32Array.from(view.links));
    this.updateAppearance(appearance);
  }

  updateAppearance(appearance: Appearance): void {
    this.graph.setPointSizes(appearance.sizes);
    this.graph.setPointColors(appearance.colors);
    this.graph.setLinkWidths(appearance.linkWidths);
  }

  reheat(alpha = 1): void {
    if (!this.current.simulation) return;
    this.graph.start(alpha);
  }

  /** The zoom setter, not `initialZoomLevel`, which the renderer restores on every reconfiguration. */
  framePayload(view: SlotView): void {
    this.graph.setZoomLevel(zoomFor(view.positions), 0);
  }

  /**
   * Absent slots are never passed to a fit: a NaN position would be taken as an extent. With a
   * `frame`, the circles and their chips are fitted into its clear area; without one, or when the
   * chips cannot fit at any zoom, the circles alone fill the canvas less the renderer's padding.
   */
  fitTo(slots: readonly number[], positions: Float32Array, frame: FitFrame | null = null): void {
    const present = slots.filter((slot) => Number.isFinite(positions[2 * slot]) && Number.isFinite(positions[2 * slot + 1]));
    if (present.length === 1) {
      // One point has no extent to fit: it is centred at the zoom in force, never blown up.
      this.graph.zoomToPointByIndex(present[0] as number, 0, this.graph.getZoomLevel(), true);
    } else if (present.length > 1) {
      if (frame !== null && this.fitFramed(present, frame)) return;
      const graph = this.graph;
      // The renderer's point size is a diameter in screen pixels at zoom 1 (points scale with the
      // zoom); one renderer unit is `pixelsPerUnit` screen pixels at zoom 1.
      const [x0] = graph.spaceToScreenPosition([0, 0]);
      const [x1] = graph.spaceToScreenPosition([1, 0]);
      const pixelsPerUnit = Math.abs(x1 - x0) / graph.getZoomLevel();
      const radius = (slot: number): number => (pixelsPerUnit > 0 ? (graph.getPointRadiusByIndex(slot) ?? 0) / 2 / pixelsPerUnit : 0);
      graph.fitViewByPointPositions(circleCorners(graph.getPointPositions(), present, radius), 0);
    }
  }

  /** The framed fit; false when it found no zoom and left the camera alone. */
  private fitFramed(slots: readonly number[], frame: FitFrame): boolean {
    const graph = this.graph;
    const zoom = graph.getZoomLevel();
    // The camera is linear: a renderer unit along each axis is `ax`, `ay` screen pixels at zoom 1
    // (`ay` negative: the renderer's y grows upward, the screen's downward).
    const [x0, y0] = graph.spaceToScreenPosition([0, 0]);
    const [x1] = graph.spaceToScreenPosition([1, 0]);
    const [, y1] = graph.spaceToScreenPosition([0, 1]);
    const ax = (x1 - x0) / zoom;
    const ay = (y1 - y0) / zoom;
    if (!(zoom > 0) || !Number.isFinite(ax) || !Number.isFinite(ay) || ax === 0 || ay === 0) return false;
    const live = graph.getPointPositions();
    const items: FitItem[] = [];
    for (const slot of slots) {
      const x = live[2 * slot];
      const y = live[2 * slot + 1];
      if (x === undefined || y === undefined || !Number.isFinite(x) || !Number.isFinite(y)) continue;
      const chip = frame.chip(slot);
      items.push({ x: ax * x, y: ay * y, size: graph.getPointRadiusByIndex(slot) ?? 0, halfWidth: chip?.halfWidth ?? 0, drop: chip?.drop ?? 0 });
    }
    // The renderer caps a drawn point's size; its radius conversion of a huge size reads the cap.
    const fit = fitCamera(items, frame.area, graph.spaceToScreenRadius(1e12), MAX_FIT_ZOOM, frame.obstacles);
    if (fit === null) return false;
    // The renderer centres a point at the zoom it is given: the point that lands on the canvas's
    // centre once the space origin lands where the fit put it.
    const centre = [(frame.width / 2 - fit.originX) / fit.zoom / ax, (frame.height / 2 - fit.originY) / fit.zoom / ay];
    graph.setZoomTransformByPointPositions(Float32Array.from(centre), 0, fit.zoom);
    return true;
  }

  draw(): void {
    this.graph.render(undefined, 0);
  }
}

export async function mountGraph(container: HTMLDivElement, view: SlotView, appearance: Appearance, axes: LayoutAxes): Promise<Surface> {
  const graph = new Graph(container, baseConfig(axes, zoomFor(view.positions)));
  const surface = new Surface(graph, axes);
  // The renderer cannot build its buffers from empty arrays; an empty view stays unset until
  // its first points arrive.
  if (view.slotCount > 0) surface.upload(view, appearance, axes.seedAuthority);
  surface.framePayload(view);
  await graph.ready;
  surface.draw();
  surface.reheat();
  return surface;
}
