// The camera that shows a set of points whole: each circle and the label chip under it, inside the
// part of the canvas that no bar covers. Circles grow with the zoom and chips do not, so no single
// scale of the points' extent frames both; the zoom is searched for instead.

/** One point as the fit sees it, in screen pixels at zoom 1 measured from the space origin. */
export interface FitItem {
  x: number;
  y: number;
  /** The renderer's point size at zoom 1: the drawn radius is min(size × zoom, cap) / 2. */
  size: number;
  /** Half the width of the point's chip; 0 when it has none. */
  halfWidth: number;
  /** How far the chip's bottom lies below the circle's bottom; 0 when it has none. */
  drop: number;
}

/** A rectangle of the canvas in screen pixels. */
export interface FitArea {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** The zoom and where the space origin lands on screen. */
export interface CameraFit {
  zoom: number;
  originX: number;
  originY: number;
}

export const MIN_FIT_ZOOM = 1e-3;
const SEARCH_STEPS = 48;

interface Extent {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

function extentAt(items: readonly FitItem[], zoom: number, cap: number): Extent {
  const extent = { left: Infinity, top: Infinity, right: -Infinity, bottom: -Infinity };
  for (const item of items) {
    const radius = Math.min(item.size * zoom, cap) / 2;
    const half = Math.max(radius, item.halfWidth);
    const x = item.x * zoom;
    const y = item.y * zoom;
    extent.left = Math.min(extent.left, x - half);
    extent.right = Math.max(extent.right, x + half);
    extent.top = Math.min(extent.top, y - radius);
    extent.bottom = Math.max(extent.bottom, y + radius + item.drop);
  }
  return extent;
}

/** Where the space origin lands when the items' extent at `zoom` is centred in `area`. */
function centredOrigin(extent: Extent, area: FitArea): { x: number; y: number } {
  return { x: (area.left + area.right) / 2 - (extent.left + extent.right) / 2, y: (area.top + area.bottom) / 2 - (extent.top + extent.bottom) / 2 };
}

function overlaps(a: FitArea, b: FitArea): boolean {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

function fitsAt(items: readonly FitItem[], zoom: number, cap: number, area: FitArea, obstacles: readonly FitArea[]): boolean {
  const extent = extentAt(items, zoom, cap);
  if (extent.right - extent.left > area.right - area.left || extent.bottom - extent.top > area.bottom - area.top) return false;
  if (obstacles.length === 0) return true;
  const origin = centredOrigin(extent, area);
  for (const item of items) {
    const radius = Math.min(item.size * zoom, cap) / 2;
    const half = Math.max(radius, item.halfWidth);
    const x = origin.x + item.x * zoom;
    const y = origin.y + item.y * zoom;
    const drawn = { left: x - half, right: x + half, top: y - radius, bottom: y + radius + item.drop };
    for (const obstacle of obstacles) if (overlaps(drawn, obstacle)) return false;
  }
  return true;
}

/**
 * The largest zoom, at most `maxZoom`, at which every item fits in `area`, centred there and clear
 * of the `obstacles` (boxes laid over the area's corners); null when none does even at the
 * smallest zoom (the chips alone are wider or taller than the area) or there is nothing to fit.
 * The extent only grows with the zoom, and items move away from the centre towards the corners
 * as it grows, so the search halves an interval whose lower end always fits.
 */
export function fitCamera(items: readonly FitItem[], area: FitArea, cap: number, maxZoom: number, obstacles: readonly FitArea[] = []): CameraFit | null {
  if (items.length === 0 || !(area.right - area.left > 0) || !(area.bottom - area.top > 0)) return null;
  if (!fitsAt(items, MIN_FIT_ZOOM, cap, area, obstacles)) return null;
  let low = MIN_FIT_ZOOM;
  let high = Math.max(low, maxZoom);
  if (!fitsAt(items, high, cap, area, obstacles)) {
    for (let step = 0; step < SEARCH_STEPS; step += 1) {
      const middle = Math.sqrt(low * high);
      if (fitsAt(items, middle, cap, area, obstacles)) low = middle;
      else high = middle;
    }
  } else {
    low = high;
  }
  const origin = centredOrigin(extentAt(items, low, cap), area);
  return { zoom: low, originX: origin.x, originY: origin.y };
}

/** The attribute a card laid over a top corner of the canvas carries, so that a fit keeps clear of it. */
export const CANVAS_CORNER_ATTRIBUTE = 'data-canvas-corner';
