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

function fitsAt(items: readonly FitItem[], zoom: number, cap: number, width: number, height: number): boolean {
  const extent = extentAt(items, zoom, cap);
  return extent.right - extent.left <= width && extent.bottom - extent.top <= height;
}

/**
 * The largest zoom, at most `maxZoom`, at which every item fits in `area`, centred there; null
 * when none does even at the smallest zoom (the chips alone are wider or taller than the area) or
 * there is nothing to fit. The extent only grows with the zoom, so the search halves an interval.
 */
export function fitCamera(items: readonly FitItem[], area: FitArea, cap: number, maxZoom: number): CameraFit | null {
  const width = area.right - area.left;
  const height = area.bottom - area.top;
  if (items.length === 0 || !(width > 0) || !(height > 0)) return null;
  if (!fitsAt(items, MIN_FIT_ZOOM, cap, width, height)) return null;
  let low = MIN_FIT_ZOOM;
  let high = Math.max(low, maxZoom);
  if (!fitsAt(items, high, cap, width, height)) {
    for (let step = 0; step < SEARCH_STEPS; step += 1) {
      const middle = Math.sqrt(low * high);
      if (fitsAt(items, middle, cap, width, height)) low = middle;
      else high = middle;
    }
  } else {
    low = high;
  }
  const extent = extentAt(items, low, cap);
  return {
    zoom: low,
    originX: (area.left + area.right) / 2 - (extent.left + extent.right) / 2,
    originY: (area.top + area.bottom) / 2 - (extent.top + extent.bottom) / 2,
  };
}
