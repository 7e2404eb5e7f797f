// The explore canvas as one unit: the renderer surface, the interaction state, the label overlay
// and the legend, redrawn through one path. The controller owns when to redraw; this owns how.
import { type Appearance, compileAppearance, type AppearanceInputs } from './appearance.js';
import { debugState } from '../debug.js';
import { InteractionState } from './interaction.js';
import { CHIP_GAP, DRAWN_CHIP_HEIGHT, type ChipBox, type LabelClearance, type LabelSpec, LabelOverlay, type ScreenSource } from './labels.js';
import { Legend, type LegendMapping, type LegendSection, legendSections } from './legend.js';
import { AppearanceMappingIndex } from './mapping.js';
import { DEFAULT_PRESENTATION } from '../view/presentation.js';
import type { CalculationMeta, FieldRef, PresentationSettings } from '../wire/records.js';
import { CANVAS_CORNER_ATTRIBUTE, type FitArea } from './fit.js';
import { axesFor, type FitFrame, type LayoutMode, mountGraph, type SeedAuthority, SPACE_SIZE, type Surface } from './render.js';
import { TrackedReader } from './tracked_reader.js';
import type { SlotView } from '../view/view.js';

export interface RedrawOptions {
  topologyChanged?: boolean;
  authority?: SeedAuthority;
}

/**
 * What the canvas reports to its controller. Without a controller a click selects its own point
 * and an empty click clears it.
 */
export interface CanvasHandlers {
  select(slot: number): void;
  clear(): void;
  /** After every redraw's frame: counts, legend and status are read back then. */
  redrawn?(): void;
  /** The simulation came to rest. */
  settled?(): void;
}

/** What the legend reads of the shared view's encoding besides the slots on screen. */
export interface LegendEncoding {
  colorField: FieldRef | null;
  sizeField: FieldRef | null;
  mapping: LegendMapping | null;
  calculations: readonly CalculationMeta[];
}

/** How far bars laid over the canvas reach in from each of its edges, in screen pixels. */
export interface CanvasInsets {
  top: number;
  right: number;
  bottom: number;
  left: number;
}

export const NO_INSETS: Readonly<CanvasInsets> = Object.freeze({ top: 0, right: 0, bottom: 0, left: 0 });

/** The space a fit leaves between what it shows and the clear area's edge: a share of that area, at least a few pixels. */
export const FIT_MARGIN_SHARE = 0.05;
export const FIT_MARGIN_MIN_PX = 12;
/** How far below the bars, and how tall at most, a box counts as laid over a top corner. */
const CORNER_BAND_PX = 80;

/**
 * The frame a fit keeps clear on a canvas of `width` × `height`: the area the bars leave, less a
 * margin, and a chip `chipWidth` wide under each labelled circle. The chip's width is an estimate
 * of the drawn text, so half of it is given a few pixels more.
 */
export function fitFrame(width: number, height: number, insets: CanvasInsets, chipWidth: (slot: number) => number | null): FitFrame {
  const clearWidth = Math.max(0, width - insets.left - insets.right);
  const clearHeight = Math.max(0, height - insets.top - insets.bottom);
  const marginX = Math.max(FIT_MARGIN_MIN_PX, FIT_MARGIN_SHARE * clearWidth);
  const marginY = Math.max(FIT_MARGIN_MIN_PX, FIT_MARGIN_SHARE * clearHeight);
  return {
    width,
    height,
    obstacles: [],
    area: { left: insets.left + marginX, top: insets.top + marginY, right: width - insets.right - marginX, bottom: height - insets.bottom - marginY },
    chip: (slot) => {
      const chip = chipWidth(slot);
      return chip === null ? null : { halfWidth: chip / 2 + 4, drop: CHIP_GAP + DRAWN_CHIP_HEIGHT };
    },
  };
}

export const STRUCTURAL_ENCODING: LegendEncoding = { colorField: null, sizeField: null, mapping: null, calculations: [] };

/** The legend of what is drawn: the encoding in force over the instance types on screen. */
export function canvasLegend(
  view: SlotView,
  hidden: ReadonlySet<number>,
  highlighted: readonly number[],
  encoding: LegendEncoding = STRUCTURAL_ENCODING,
  presentation: PresentationSettings | null = null,
): LegendSection[] {
  const instanceTypes = new Set<string>();
  for (const [slot, label] of view.labels) if (!label.isType && !hidden.has(slot) && label.nodeType) instanceTypes.add(label.nodeType);
  return legendSections({
    ...encoding,
    instanceTypes,
    highlightedVisible: highlighted.some((slot) => !hidden.has(slot) && view.label(slot) !== undefined),
    presentation,
  });
}

export class ExploreCanvas {
  readonly canvasHost: HTMLDivElement;
  readonly interaction = new InteractionState();
  readonly mapping = new AppearanceMappingIndex();
  readonly labels: LabelOverlay;
  readonly legend: Legend;
  surface: Surface | null = null;
  presentation: PresentationSettings = { ...DEFAULT_PRESENTATION };
  hidden: ReadonlySet<number> = new Set();
  highlighted: number[] = [];
  /** The colour and size fields the legend describes, with the mapping they were drawn from. */
  encoding: LegendEncoding = STRUCTURAL_ENCODING;
  private view: SlotView | null = null;
  // Redraws run one after another: the first mounts the renderer asynchronously, and an update
  // that arrives meanwhile must land on the mounted renderer, not be lost to the mount.
  private queue: Promise<void> = Promise.resolve();
  private lastTracked: string | null = null;
  // The slots the renderer's sampler found on screen when the view or the camera last came to
  // rest: the labels that a tick or a zoom moves are theirs (with the selection's).
  private sampled: number[] = [];
  private reader: TrackedReader | null = null;
  /** The labels were replaced and none has been placed since. */
  private newLabels = false;
  /** The reader's copy and the camera the labels were last placed from, while simulating. */
  private placedVersion = -1;
  private placedCamera: readonly number[] = [];
  private mountFailed = false;
  /** Where chips may be drawn, measured once until the view or the chrome over it changes. */
  private clearance: LabelClearance | null = null;
  private readonly observed = new Set<Element>();
  private readonly resizes: ResizeObserver | null =
    typeof ResizeObserver === 'undefined'
      ? null
      : new ResizeObserver(() => {
          this.clearance = null;
          this.positionLabels();
        });
  /** The caption shown for a slot instead of its label text, when one was fetched. */
  caption: (slot: number) => string | undefined = () => undefined;
  /** How far the bars over the canvas reach in, read when a fit frames the view. */
  insets: () => CanvasInsets = () => NO_INSETS;
  /** Edge ids the shared subset keeps visible; null when it hides none. */
  visibleEdgeIds: ReadonlySet<number> | null = null;

  constructor(
    host: HTMLElement,
    private mode: LayoutMode,
    private readonly report: (message: string) => void,
    private readonly handlers: CanvasHandlers | null = null,
    canvasHost: HTMLDivElement | null = null,
  ) {
    if (canvasHost === null) {
      this.canvasHost = document.createElement('div');
      this.canvasHost.className = 'trnv-canvas';
      this.canvasHost.dataset.testid = 'canvas';
      host.append(this.canvasHost);
    } else {
      this.canvasHost = canvasHost;
    }
    this.labels = new LabelOverlay(host, {
      onSelect: (slot) => this.pick(slot),
      onHover: (slot) => this.hover(slot),
    });
    this.legend = new Legend(host);
    // The focused chip's point is tracked and its label kept, so the focus stays where it is.
    const focusMoved = (): void => {
      this.pinLabels();
      this.updateTrackedPoints();
      this.positionLabels();
    };
    // After the event's own work: a chip can lose the focus while the overlay is placing labels.
    this.labels.root.addEventListener('focusin', () => queueMicrotask(focusMoved));
    this.labels.root.addEventListener('focusout', () => queueMicrotask(focusMoved));
  }

  private pick(slot: number): void {
    if (this.handlers) this.handlers.select(slot);
    else this.select(slot);
  }

  private pickNothing(): void {
    if (this.handlers) this.handlers.clear();
    else this.select(null);
  }

  private inputs(): AppearanceInputs {
    const view = this.view;
    return {
      hidden: this.hidden,
      highlighted: this.highlighted,
      mapped: (slot) => {
        const entry = this.mapping.get(view?.label(slot)?.handle);
        return entry ? { color: entry.color, radius: entry.radius } : undefined;
      },
      visibleEdgeIds: this.visibleEdgeIds,
    };
  }

  /** The live mode; the axes change before any later upload. */
  setLayoutMode(mode: LayoutMode): void {
    this.mode = mode;
    this.surface?.setAxes(axesFor(mode));
  }

  get layoutMode(): LayoutMode {
    return this.mode;
  }

  /** The single path to the GPU. */
  redraw(view: SlotView, options: RedrawOptions = {}): Promise<void> {
    const next = this.queue.then(() => this.redrawNow(view, options));
    this.queue = next.catch(() => undefined);
    return next;
  }

  private async redrawNow(view: SlotView, options: RedrawOptions): Promise<void> {
    const topologyChanged = options.topologyChanged ?? view !== this.view;
    this.view = view;
    this.interaction.setHidden(this.hidden);
    this.interaction.setHighlighted(this.highlighted);
    const appearance: Appearance = compileAppearance(view, this.inputs());
    try {
      if (this.surface === null) {
        // One mount: a renderer that could not start is reported once and never tried again.
        if (this.mountFailed) return;
        this.surface = await mountGraph(this.canvasHost, view, appearance, axesFor(this.mode));
        this.attachCallbacks(this.surface);
        this.fitToVisible();
      } else if (topologyChanged || options.authority) {
        if (this.surface.axes.mode !== this.mode) this.surface.setAxes(axesFor(this.mode));
        if (topologyChanged) this.resetTracked();
        this.surface.upload(view, appearance, options.authority);
      } else {
        this.surface.updateAppearance(appearance);
      }
    } catch (error) {
      if (this.surface === null) {
        this.mountFailed = true;
        this.report(`the renderer could not start: ${error instanceof Error ? error.message : String(error)}`);
      } else {
        this.report(error instanceof Error ? error.message : String(error));
      }
      return;
    }
    const surface = this.surface;
    this.reader?.invalidate();
    this.interaction.apply(surface.graph);
    surface.graph.setConfigPartial({ linkOpacity: this.presentation.edge_opacity });
    this.labels.setLabels(this.labelSpecs());
    this.newLabels = true;
    this.clearance = null;
    this.pinLabels();
    surface.draw();
    // After the frame: the renderer lays the tracked slots out on its point texture, whose size
    // follows an upload's point count only once a frame has applied it. A list sent before then
    // would name other points once the count changes (a compaction, or holes after the types).
    this.resample();
    this.positionLabels();
    // A slot tracked for the first time (a type node that "Schema context" brought back) has its
    // position read back only once a frame has drawn with the new list.
    requestAnimationFrame(() => this.positionLabels());
    this.legend.update(canvasLegend(view, this.hidden, this.highlighted, this.encoding, this.presentation));
    this.legend.setVisible(this.presentation.legend_visible);
    debugState.legendEntries = this.legend.entryCount;
    if (this.handlers?.redrawn) {
      this.handlers.redrawn();
    } else {
      debugState.ready = true;
      debugState.pointCount = view.liveCount;
      debugState.linkCount = view.linkCount;
    }
  }

  get mounted(): boolean {
    return this.surface !== null;
  }

  /** The mount is over, one way or the other, once this has settled. */
  whenIdle(): Promise<void> {
    return this.queue;
  }

  /** Reheats a running simulation; a held layout is left alone. */
  reheat(): void {
    this.reader?.invalidate();
    this.surface?.reheat();
  }

  /** Fits the camera to the given slots, dropping absent ones; none left fits the visible view. */
  fitToSlots(slots: readonly number[]): void {
    if (!this.surface || !this.view) return;
    const visible = new Set(this.visibleSlots());
    const kept = slots.filter((slot) => visible.has(slot));
    if (kept.length === 0) this.fitToVisible();
    else this.surface.fitTo(kept, this.view.positions, this.frame());
  }

  zoomBy(factor: number): void {
    const graph = this.surface?.graph;
    if (!graph) return;
    graph.setZoomLevel(graph.getZoomLevel() * factor, 0);
  }

  /** The local selection, redrawn through the interaction channels only. */
  setSelection(slots: readonly number[]): void {
    this.interaction.setSelected(slots);
    this.applyInteraction();
  }

  clearHover(): void {
    if (this.surface) this.interaction.hover(this.surface.graph, null);
    debugState.hoveredSlot = this.interaction.hoveredSlot;
  }

  /** The tracked-point list is sent again at the next redraw. */
  resetTracked(): void {
    this.lastTracked = null;
    this.sampled = [];
  }

  private visibleTypeSlots(): number[] {
    const view = this.view;
    if (!view) return [];
    const slots: number[] = [];
    for (const [slot, label] of view.labels) if (label.isType && !this.hidden.has(slot)) slots.push(slot);
    return slots;
  }

  visibleSlots(): number[] {
    return this.view ? this.view.liveSlots().filter((slot) => !this.hidden.has(slot)) : [];
  }

  fitToVisible(): void {
    if (this.surface && this.view) this.surface.fitTo(this.visibleSlots(), this.view.positions, this.frame());
  }

  /** What a fit keeps clear on the canvas as it is laid out now. */
  private frame(): FitFrame {
    const frame = fitFrame(this.canvasHost.clientWidth, this.canvasHost.clientHeight, this.insets(), (slot) => this.labels.chipWidth(slot));
    return { ...frame, obstacles: this.cornerBoxes(frame.area.top) };
  }

  /**
   * The small boxes laid over the canvas's top corners (the legend's toggle, the cards marked with
   * CANVAS_CORNER_ATTRIBUTE), in canvas pixels: what a fit shows must not run under them. A card
   * counts while it starts in the band just below the bars and is small beside the canvas; an open
   * legend counts by its toggle alone.
   */
  private cornerBoxes(areaTop: number): FitArea[] {
    const origin = this.canvasHost.getBoundingClientRect();
    const boxes: FitArea[] = [];
    const legendBottom = this.legend.toggleBoxBottom();
    const legend = this.legend.element.getBoundingClientRect();
    if (legendBottom !== null) boxes.push({ left: legend.left - origin.left, top: legend.top - origin.top, right: legend.right - origin.left, bottom: legendBottom - origin.top });
    const host = this.canvasHost.parentElement;
    for (const child of host ? [...host.children] : []) {
      if (!(child instanceof HTMLElement) || child.hidden || !child.hasAttribute(CANVAS_CORNER_ATTRIBUTE)) continue;
      const box = child.getBoundingClientRect();
      const top = box.top - origin.top;
      if (box.width === 0 || box.height === 0 || top > areaTop + CORNER_BAND_PX || box.width > origin.width / 3 || box.height > CORNER_BAND_PX) continue;
      boxes.push({ left: box.left - origin.left, top, right: box.right - origin.left, bottom: box.bottom - origin.top });
    }
    // A few pixels between what is shown and a box.
    return boxes.map((box) => ({ left: box.left - 4, top: box.top - 4, right: box.right + 4, bottom: box.bottom + 4 }));
  }

  isMetaGraphOnly(): boolean {
    const view = this.view;
    if (!view) return true;
    for (const label of view.labels.values()) if (!label.isType) return false;
    return true;
  }

  private pinLabels(): void {
    this.labels.setPinned(this.prioritySlots());
    this.labels.setMarked(this.interaction.selectedSlots);
  }

  /**
   * Where chips may be drawn, in canvas pixels: the area the bars leave and clear of the cards
   * over the canvas (the legend, the export card). Kept until the view is redrawn or something
   * over the canvas changes its size, so a simulation tick measures nothing.
   */
  private labelClearance(): LabelClearance {
    if (this.clearance !== null) return this.clearance;
    const width = this.canvasHost.clientWidth;
    const height = this.canvasHost.clientHeight;
    const insets = this.insets();
    const origin = this.canvasHost.getBoundingClientRect();
    const covered: ChipBox[] = [];
    const host = this.canvasHost.parentElement;
    for (const child of host ? [...host.children] : []) {
      if (!(child instanceof HTMLElement)) continue;
      if (!this.observed.has(child)) {
        this.observed.add(child);
        this.resizes?.observe(child);
      }
      if (child.hidden || (child !== this.legend.element && !child.hasAttribute(CANVAS_CORNER_ATTRIBUTE))) continue;
      const box = child.getBoundingClientRect();
      if (box.width === 0 || box.height === 0) continue;
      covered.push({ left: box.left - origin.left, top: box.top - origin.top, right: box.right - origin.left, bottom: box.bottom - origin.top });
    }
    this.clearance = { area: { left: insets.left, top: insets.top, right: width - insets.right, bottom: height - insets.bottom }, covered };
    return this.clearance;
  }

  private prioritySlots(): number[] {
    const slots = new Set<number>();
    if (this.presentation.prioritize_selected_labels) for (const slot of this.interaction.selectedSlots) slots.add(slot);
    const hovered = this.interaction.hoveredSlot;
    if (this.presentation.prioritize_hovered_labels && hovered !== null) slots.add(hovered);
    const focused = this.labels.focusedSlot;
    if (focused !== null && !this.hidden.has(focused)) slots.add(focused);
    return [...slots];
  }

  private labelSpecs(): LabelSpec[] {
    const view = this.view;
    if (!view) return [];
    const pinned = new Set(this.prioritySlots());
    return this.visibleSlots().map((slot) => {
      const label = view.label(slot);
      const weight = label ? label.weight : 0;
      return {
        slot,
        text: this.caption(slot) ?? label?.text ?? '',
        badges: label ? [...label.badges] : [],
        weight,
        showCount: Boolean(label?.isType) || weight > 1,
        pinned: pinned.has(slot),
        schema: Boolean(label?.isType),
        dimmed: Boolean(label?.supporting),
      };
    });
  }

  /**
   * The tracked list: every visible slot of a meta-graph-only view; otherwise the selection, the
   * priority slots and the type nodes on screen beside the instances (few, and labelled whatever
   * the sampler found among a crowd of instances around them), then the slots the sampler last
   * found on screen.
   */
  private updateTrackedPoints(): void {
    if (!this.surface) return;
    const slots = this.isMetaGraphOnly()
      ? this.visibleSlots()
      : [...new Set([...this.interaction.selectedSlots, ...this.prioritySlots(), ...this.visibleTypeSlots(), ...this.sampled])];
    const key = slots.join(',');
    if (key === this.lastTracked) return;
    this.lastTracked = key;
    this.surface.graph.trackPointPositionsByIndices(slots);
    this.reader?.forget();
  }

  /**
   * Asks the renderer's sampler which points are on screen, one per sampling cell, and tracks
   * them. Only when the view changed or the camera or the simulation came to rest: a tick or a
   * zoom step moves the labels of the points already tracked.
   */
  private resample(): void {
    const surface = this.surface;
    if (!surface) return;
    this.sampled = this.isMetaGraphOnly() ? [] : surface.graph.getSampledPoints().indices.filter((slot) => !this.hidden.has(slot));
    this.updateTrackedPoints();
  }

  /**
   * The tracked points' positions. While the simulation runs they come from the last copy the
   * reader took without waiting on a simulation step (the positions of the frame on screen when
   * its tick began), or none while the first copy of a new list is under way; at rest the
   * renderer keeps them, read once after they last moved. A redraw that replaced the labels does
   * not wait for a copy: it reads the renderer's way, once.
   */
  private trackedPositions(graph: Surface['graph']): ReadonlyMap<number, [number, number]> | null {
    if (graph.isSimulationRunning && this.reader?.supported) {
      const copy = this.reader.latestCopy();
      if (copy !== null || !this.newLabels) return copy;
    }
    return graph.getTrackedPointPositionsMap();
  }

  /** Where the camera maps two corners of the space: equal while the camera has not moved. */
  private cameraKey(graph: Surface['graph']): number[] {
    const [x0, y0] = graph.spaceToScreenPosition([0, 0]);
    const [x1, y1] = graph.spaceToScreenPosition([SPACE_SIZE, SPACE_SIZE]);
    return [x0, y0, x1, y1];
  }

  /**
   * Places the labels. A simulation tick (`onTick`) with no new copy of the positions and the
   * camera where it was leaves them as they are: nothing they are placed from has changed.
   */
  positionLabels(onTick = false): void {
    const surface = this.surface;
    if (!surface) return;
    const graph = surface.graph;
    const fromCopy = graph.isSimulationRunning && this.reader !== null && this.reader.supported;
    const camera = this.cameraKey(graph);
    if (onTick && fromCopy && !this.newLabels && this.reader?.version === this.placedVersion && sameNumbers(camera, this.placedCamera)) return;
    const metaOnly = this.isMetaGraphOnly();
    const current = this.trackedPositions(graph);
    if (current === null) return;
    this.newLabels = false;
    this.placedVersion = fromCopy ? (this.reader?.version ?? -1) : -1;
    this.placedCamera = camera;
    const source: ScreenSource = {
      sampledPoints: () => {
        const indices: number[] = [];
        const positions: number[] = [];
        for (const [slot, [x, y]] of current) {
          if (this.hidden.has(slot) || !Number.isFinite(x) || !Number.isFinite(y)) continue;
          indices.push(slot);
          positions.push(x, y);
        }
        return { indices, positions };
      },
      toScreen: (position) => graph.spaceToScreenPosition(position),
      // The renderer reports a point's size (its diameter) in its own space; the overlay needs the
      // radius in screen pixels.
      radius: (index) => graph.spaceToScreenRadius(graph.getPointRadiusByIndex(index) ?? 0) / 2,
    };
    // Among instances a chip under the chrome is left out; a meta-graph-only view names every type
    // wherever it is, and its fits keep the chips clear of the bars.
    const placed = this.labels.update(source, metaOnly, this.presentation.label_density, metaOnly ? null : this.labelClearance());
    this.reader?.watch(new Set(placed.map((label) => label.slot)));
    debugState.zoomLevel = graph.getZoomLevel();
  }

  private applyInteraction(): void {
    const surface = this.surface;
    debugState.selectedCount = this.interaction.selectedSlots.length;
    if (!surface) return;
    this.interaction.apply(surface.graph);
    this.pinLabels();
    this.updateTrackedPoints();
    surface.draw();
    this.positionLabels();
    requestAnimationFrame(() => this.positionLabels());
    debugState.hoveredSlot = this.interaction.hoveredSlot;
    debugState.emphasizedCount = this.interaction.emphasizedSlots.length;
    debugState.selectedCount = this.interaction.selectedSlots.length;
  }

  hover(slot: number | null): void {
    if (!this.surface) return;
    if (this.interaction.hover(this.surface.graph, slot)) this.applyInteraction();
  }

  select(slot: number | null): void {
    this.interaction.setSelected(slot === null ? [] : [slot]);
    this.applyInteraction();
  }

  /** Screen pixels per unit of the renderer's space at the current zoom. */
  private pixelsPerUnit(graph: Surface['graph']): number {
    const [x0, y0] = graph.spaceToScreenPosition([0, 0]);
    const [x1, y1] = graph.spaceToScreenPosition([SPACE_SIZE, 0]);
    return Math.hypot(x1 - x0, y1 - y0) / SPACE_SIZE;
  }

  private attachCallbacks(surface: Surface): void {
    const graph = surface.graph;
    this.reader = new TrackedReader(graph);
    graph.setConfigPartial({
      onPointMouseOver: (index: number) => this.hover(index),
      onPointMouseOut: () => this.hover(null),
      onPointClick: (index: number) => this.pick(index),
      onClick: (index: number | undefined) => {
        if (index === undefined) this.pickNothing();
      },
      onZoom: () => this.positionLabels(),
      onZoomEnd: () => {
        this.resample();
        this.positionLabels();
      },
      onSimulationTick: () => {
        debugState.simRunning = true;
        if (this.reader?.supported) this.reader.tick(this.pixelsPerUnit(graph));
        this.positionLabels(true);
      },
      onDrag: () => this.reader?.invalidate(),
      onSimulationEnd: () => {
        debugState.simRunning = false;
        this.resample();
        this.positionLabels();
        this.handlers?.settled?.();
      },
    });
  }
}

function sameNumbers(a: readonly number[], b: readonly number[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i += 1) if (a[i] !== b[i]) return false;
  return true;
}
