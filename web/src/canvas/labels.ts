// Node names as HTML chips over the canvas. A camera event only re-places labels for the points
// the renderer reports on screen; collisions resolve on a screen grid, one label per cell, ties
// broken by slot, so identical frames give identical labels. The server's picture renderer uses
// the same grid, chip height, nudges and width estimate.

export interface LabelSpec {
  slot: number;
  text: string;
  badges: string[];
  weight: number;
  showCount?: boolean;
  pinned?: boolean;
  schema?: boolean;
  dimmed?: boolean;
}

export interface ScreenSource {
  sampledPoints(): { indices: number[]; positions: number[] };
  toScreen(position: [number, number]): [number, number];
  radius(index: number): number;
}

export interface LabelHandlers {
  onSelect(slot: number): void;
  onHover(slot: number | null): void;
}

export interface LabelCandidate {
  slot: number;
  x: number;
  y: number;
  weight: number;
  width?: number;
  pinned?: boolean;
  schema?: boolean;
}

export interface PlacedLabel {
  slot: number;
  x: number;
  y: number;
}

/** A rectangle of the canvas in screen pixels. */
export interface ChipBox {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/**
 * Where a chip may be drawn: inside `area`, the part of the canvas no bar covers, and clear of
 * every box of `covered` (the cards laid over the canvas). A chip under the page's own chrome
 * would mix its words with the chrome's.
 */
export interface LabelClearance {
  area: ChipBox;
  covered: readonly ChipBox[];
}

export const CELL_WIDTH = 130;
export const CELL_HEIGHT = 30;
export const CHIP_HEIGHT = 20;
/** The gap between a circle's bottom and the top of its chip. */
export const CHIP_GAP = 4;
/** A drawn chip's height in the page's sheet (12 px type, its padding and border); the grid packs rows of CHIP_HEIGHT. */
export const DRAWN_CHIP_HEIGHT = 23;
/** Vertical first and at most two rows away, so a label stays next to the circle it names. */
export const NUDGES: readonly (readonly [number, number])[] = [
  [0, -1], [0, 1], [0, -2], [0, 2], [-1, 0], [1, 0], [-1, -1], [1, -1], [-1, 1], [1, 1],
];
export const BADGE_TITLES: Readonly<Record<string, string>> = {
  ts: 'has timeseries data',
  geo: 'has WKT geometry',
  loc: 'has lat/lon locations',
  vec: 'has embedding vectors',
};

/** The attribute a selected slot's chip carries. */
export const SELECTED_ATTRIBUTE = 'data-selected';

const grouping = new Intl.NumberFormat('en-US');

export function formatCount(value: number): string {
  return grouping.format(value);
}

/** Arithmetic only: a camera event never measures text. */
export function estimateWidth(spec: Pick<LabelSpec, 'text' | 'badges' | 'weight' | 'showCount'>): number {
  const count = spec.showCount === false ? 0 : 6 + 6.3 * formatCount(spec.weight).length;
  return 14 + 6.9 * spec.text.length + count + 34 * spec.badges.length;
}

/** Whether a chip `width` wide, centred on x with its top at y, lies wholly where it may be drawn. */
export function chipIsClear(x: number, y: number, width: number, clearance: LabelClearance | null): boolean {
  if (clearance === null) return true;
  const chip = { left: x - width / 2, right: x + width / 2, top: y, bottom: y + DRAWN_CHIP_HEIGHT };
  const { area } = clearance;
  if (chip.left < area.left || chip.right > area.right || chip.top < area.top || chip.bottom > area.bottom) return false;
  return !clearance.covered.some((box) => chip.left < box.right && box.left < chip.right && chip.top < box.bottom && box.top < chip.bottom);
}

export function columnRange(x: number, width: number): [number, number] {
  return [Math.floor((x - width / 2) / CELL_WIDTH), Math.floor((x + width / 2) / CELL_WIDTH)];
}

/** The epsilon keeps a chip whose bottom lies exactly on a row boundary out of the row below. */
export function rowRange(y: number): [number, number] {
  return [Math.floor(y / CELL_HEIGHT), Math.floor((y + CHIP_HEIGHT - 1e-9) / CELL_HEIGHT)];
}

// A grid cell's key: one number while both indices are small enough to pack exactly, text beyond
// (a point far off screen), so two cells never share a key.
const PACKED_LIMIT = 2 ** 25;
const PACKED_STRIDE = 2 ** 26;

function gridCellKey(column: number, row: number): number | string {
  return Math.abs(column) < PACKED_LIMIT && Math.abs(row) < PACKED_LIMIT ? column * PACKED_STRIDE + row : `${column},${row}`;
}

function byPlacementOrder(a: LabelCandidate, b: LabelCandidate): number {
  return Number(Boolean(b.pinned)) - Number(Boolean(a.pinned)) || b.weight - a.weight || a.slot - b.slot;
}

export function chooseLabels(candidates: readonly LabelCandidate[], placeAll = false, density = 1): PlacedLabel[] {
  const ordered = [...candidates].sort(byPlacementOrder);
  let ordinary = 0;
  for (const candidate of ordered) if (!candidate.pinned && !candidate.schema) ordinary += 1;
  let budget = density >= 1 ? Infinity : Math.floor(ordinary * Math.max(0, density));
  const taken = new Set<number | string>();
  const free = (c0: number, c1: number, r0: number, r1: number): boolean => {
    for (let c = c0; c <= c1; c += 1) for (let r = r0; r <= r1; r += 1) if (taken.has(gridCellKey(c, r))) return false;
    return true;
  };
  const claim = (c0: number, c1: number, r0: number, r1: number): void => {
    for (let c = c0; c <= c1; c += 1) for (let r = r0; r <= r1; r += 1) taken.add(gridCellKey(c, r));
  };
  const placed: PlacedLabel[] = [];
  for (const candidate of ordered) {
    if (!candidate.pinned && !candidate.schema) {
      if (budget <= 0) continue;
      budget -= 1;
    }
    const [c0, c1] = columnRange(candidate.x, candidate.width ?? CELL_WIDTH);
    const [r0, r1] = rowRange(candidate.y);
    if (free(c0, c1, r0, r1)) {
      claim(c0, c1, r0, r1);
      placed.push({ slot: candidate.slot, x: candidate.x, y: candidate.y });
      continue;
    }
    if (!placeAll && !candidate.pinned) continue;
    let done = false;
    for (const [dx, dy] of NUDGES) {
      if (!free(c0 + dx, c1 + dx, r0 + dy, r1 + dy)) continue;
      claim(c0 + dx, c1 + dx, r0 + dy, r1 + dy);
      placed.push({ slot: candidate.slot, x: candidate.x + CELL_WIDTH * dx, y: candidate.y + CELL_HEIGHT * dy });
      done = true;
      break;
    }
    if (!done) placed.push({ slot: candidate.slot, x: candidate.x, y: candidate.y });
  }
  return placed.sort((a, b) => a.slot - b.slot);
}

export class LabelOverlay {
  readonly root: HTMLDivElement;
  private specs = new Map<number, LabelSpec>();
  private pinned = new Set<number>();
  /** The selected slots, whose chips are drawn in the selection colour. */
  private marked = new Set<number>();
  private elements = new Map<number, HTMLDivElement>();
  /** Chips of this view's labels that were shown and are not now: shown again without a rebuild. */
  private spare = new Map<number, HTMLDivElement>();
  private widths = new Map<number, number>();
  private transforms = new Map<number, string>();

  constructor(
    container: HTMLElement,
    private readonly handlers: LabelHandlers | null = null,
  ) {
    this.root = document.createElement('div');
    this.root.className = 'trnv-labels';
    this.root.dataset.testid = 'labels';
    container.append(this.root);
  }

  /** Only when the view changed: never on a camera event. */
  setLabels(specs: readonly LabelSpec[]): void {
    this.specs = new Map(specs.map((spec) => [spec.slot, { ...spec }]));
    this.pinned = new Set(specs.filter((spec) => spec.pinned).map((spec) => spec.slot));
    this.widths = new Map(specs.map((spec) => [spec.slot, estimateWidth(spec)]));
    for (const element of this.elements.values()) element.remove();
    this.elements.clear();
    this.spare.clear();
    this.transforms.clear();
  }

  setPinned(slots: readonly number[]): void {
    for (const slot of this.pinned) {
      const spec = this.specs.get(slot);
      if (spec) spec.pinned = false;
    }
    this.pinned = new Set();
    for (const slot of slots) {
      const spec = this.specs.get(slot);
      if (!spec) continue;
      spec.pinned = true;
      this.pinned.add(slot);
    }
  }

  /**
   * The selection, marked on its chips: at the zoom that fits a thousand instances a circle is a
   * pixel or two and its ring cannot be seen, while a chip keeps its size.
   */
  setMarked(slots: readonly number[]): void {
    this.marked = new Set(slots);
    for (const [slot, element] of this.elements) element.toggleAttribute(SELECTED_ATTRIBUTE, this.marked.has(slot));
  }

  /** The estimated width of the chip a slot would get, or null when it has no label. */
  chipWidth(slot: number): number | null {
    const spec = this.specs.get(slot);
    return spec ? (this.widths.get(slot) ?? estimateWidth(spec)) : null;
  }

  /** The slot whose chip holds the keyboard focus, or null. */
  get focusedSlot(): number | null {
    const active = document.activeElement;
    if (!(active instanceof HTMLElement) || active.parentElement !== this.root) return null;
    const slot = Number(active.dataset.slot);
    return Number.isInteger(slot) ? slot : null;
  }

  get placedSlots(): number[] {
    return [...this.elements.keys()].sort((a, b) => a - b);
  }

  /** `clearance`: where chips may be drawn; a candidate whose chip would leave it is not offered. */
  update(source: ScreenSource, placeAll = false, density = 1, clearance: LabelClearance | null = null): PlacedLabel[] {
    const { indices, positions } = source.sampledPoints();
    // A chip someone has tabbed to is placed like a pinned one: dropping it would drop the focus.
    const focused = this.focusedSlot;
    const candidates: LabelCandidate[] = [];
    for (let i = 0; i < indices.length; i += 1) {
      const slot = indices[i];
      const x = positions[2 * i];
      const y = positions[2 * i + 1];
      if (slot === undefined || x === undefined || y === undefined) continue;
      const spec = this.specs.get(slot);
      if (!spec) continue;
      const [sx, sy] = source.toScreen([x, y]);
      // Below the circle, never on it, so the circle's size stays readable.
      const top = sy + source.radius(slot) + CHIP_GAP;
      const width = this.widths.get(slot) ?? estimateWidth(spec);
      // The chip holding the keyboard focus stays, or the focus would be lost with it.
      if (slot !== focused && !chipIsClear(sx, top, width, clearance)) continue;
      candidates.push({
        slot,
        x: sx,
        y: top,
        weight: spec.weight,
        width,
        pinned: spec.pinned || slot === focused,
        schema: spec.schema,
      });
    }
    const placed = chooseLabels(candidates, placeAll, density);
    const keep = new Set(placed.map((label) => label.slot));
    for (const [slot, element] of this.elements) {
      if (keep.has(slot)) continue;
      element.remove();
      this.elements.delete(slot);
      this.transforms.delete(slot);
      this.spare.set(slot, element);
    }
    const added = new Set<HTMLDivElement>();
    for (const label of placed) {
      let element = this.elements.get(label.slot);
      if (!element) {
        element = this.spare.get(label.slot) ?? this.build(this.specs.get(label.slot) as LabelSpec);
        this.spare.delete(label.slot);
        this.elements.set(label.slot, element);
        element.toggleAttribute(SELECTED_ATTRIBUTE, this.marked.has(label.slot));
        added.add(element);
      }
      const transform = `translate(-50%, 0) translate(${label.x}px, ${label.y}px)`;
      if (this.transforms.get(label.slot) === transform) continue;
      this.transforms.set(label.slot, transform);
      element.style.transform = transform;
    }
    // The chips stand in slot order whenever they came back, so Tab walks them in that order.
    let next: HTMLDivElement | null = null;
    for (let i = placed.length - 1; i >= 0; i -= 1) {
      const element = this.elements.get((placed[i] as PlacedLabel).slot) as HTMLDivElement;
      if (added.has(element)) this.root.insertBefore(element, next);
      next = element;
    }
    return placed;
  }

  private build(spec: LabelSpec): HTMLDivElement {
    const element = document.createElement('div');
    element.className = spec.dimmed ? 'trnv-label trnv-label-dim' : 'trnv-label';
    element.dataset.slot = String(spec.slot);
    const name = document.createElement('span');
    name.className = 'trnv-label-name';
    name.textContent = spec.text;
    element.append(name);
    if (spec.showCount !== false) {
      const count = document.createElement('span');
      count.className = 'trnv-label-count';
      count.textContent = formatCount(spec.weight);
      element.append(count);
    }
    for (const flag of spec.badges) {
      const badge = document.createElement('span');
      badge.className = `trnv-badge trnv-badge-${flag}`;
      badge.textContent = flag;
      badge.title = BADGE_TITLES[flag] ?? flag;
      element.append(badge);
    }
    const handlers = this.handlers;
    if (handlers) {
      element.tabIndex = 0;
      element.setAttribute('role', 'button');
      element.setAttribute('aria-label', spec.text);
      element.addEventListener('keydown', (event) => {
        if (event.key !== 'Enter' && event.key !== ' ') return;
        event.preventDefault();
        handlers.onSelect(spec.slot);
      });
      element.addEventListener('click', () => handlers.onSelect(spec.slot));
      element.addEventListener('pointerenter', () => handlers.onHover(spec.slot));
      element.addEventListener('pointerleave', () => handlers.onHover(null));
    }
    return element;
  }
}
