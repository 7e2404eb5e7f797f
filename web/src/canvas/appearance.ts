// The structural encoding of the explore canvas: type hues, radius and link-width ramps, and the
// fixed colours. The server's picture renderer draws with the same numbers, so a picture and the
// canvas of one view agree.
import type { SlotView } from '../view/view.js';

/** Red, green, blue, alpha, each 0..1 (the renderer takes 0..1, not 0..255). */
export type Rgba = readonly [number, number, number, number];

export const UNSET_COLOR: Rgba = [0.42, 0.47, 0.55, 0.75];
export const INSTANCE_COLOR: Rgba = [0.55, 0.7, 0.9, 0.85];
export const HIGHLIGHT_COLOR: Rgba = [1.0, 0.86, 0.2, 1.0];
export const HIDDEN_COLOR: Rgba = [0, 0, 0, 0];
export const TYPE_COLOR: Rgba = [0.35, 0.65, 0.98, 0.92];
export const CAPABILITY_COLOR: Rgba = [0.98, 0.75, 0.32, 0.92];
export const LINK_SWATCH_COLOR: Rgba = [0.55, 0.6, 0.68, 0.9];
export const SUPPORTING_ALPHA = 0.45;

/** Ordered so that neighbouring indices are far apart in hue. */
export const TYPE_HUES: readonly Rgba[] = [
  [0.36, 0.68, 0.98, 0.9],
  [0.98, 0.62, 0.3, 0.9],
  [0.42, 0.82, 0.52, 0.9],
  [0.85, 0.5, 0.92, 0.9],
  [0.98, 0.8, 0.34, 0.9],
  [0.4, 0.83, 0.85, 0.9],
  [0.96, 0.51, 0.6, 0.9],
  [0.62, 0.74, 0.42, 0.9],
  [0.68, 0.62, 0.96, 0.9],
  [0.92, 0.68, 0.52, 0.9],
];

export const TYPE_MIN_PX = 6;
export const TYPE_MAX_PX = 36;
export const SUPPORTING_SCALE = 0.6;
export const LINK_MIN_PX = 0.5;
export const LINK_MAX_PX = 5;
export const INSTANCE_RADIUS = 6;

/** The arrays one upload hands the renderer. */
export interface Appearance {
  colors: Float32Array;
  sizes: Float32Array;
  linkWidths: Float32Array;
}

/** 32-bit FNV-1a over UTF-16 code units: the same name gets the same hue in every view. */
export function typeHue(name: string | null | undefined): Rgba {
  if (name === null || name === undefined || name === '') return INSTANCE_COLOR;
  let h = 0x811c9dc5;
  for (let i = 0; i < name.length; i += 1) {
    h ^= name.charCodeAt(i);
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  return TYPE_HUES[h % TYPE_HUES.length] as Rgba;
}

/** Logarithmic, because type populations spread over several orders of magnitude. */
export function typeRadius(count: number, max: number, supporting: boolean): number {
  const ceiling = Math.max(max, 1);
  const ramp = Math.log(1 + Math.max(count, 0)) / Math.log(1 + ceiling);
  const radius = TYPE_MIN_PX + (TYPE_MAX_PX - TYPE_MIN_PX) * Math.min(ramp, 1);
  return supporting ? radius * SUPPORTING_SCALE : radius;
}

export function linkWidth(count: number, max: number): number {
  if (count <= 0) return LINK_MIN_PX;
  const ceiling = Math.max(max, 1);
  const ramp = Math.log(1 + count) / Math.log(1 + ceiling);
  return LINK_MIN_PX + (LINK_MAX_PX - LINK_MIN_PX) * Math.min(ramp, 1);
}

export function fillColors(slotCount: number, baseColor: (slot: number) => Rgba, highlighted: ReadonlySet<number>): Float32Array {
  const out = new Float32Array(4 * slotCount);
  for (let slot = 0; slot < slotCount; slot += 1) {
    out.set(highlighted.has(slot) ? HIGHLIGHT_COLOR : baseColor(slot), 4 * slot);
  }
  return out;
}

export interface PropertyStat {
  name: string;
  distinct_count: number;
  non_null_count: number;
  approximate: boolean;
}

/** A sampled or capped statistic is never presented as exact. */
export function statLabel(stat: PropertyStat): string {
  const distinct = stat.approximate ? `${stat.distinct_count}+ (approximate)` : `${stat.distinct_count}`;
  return `${stat.name} — ${distinct} distinct, ${stat.non_null_count} set`;
}

export function withAlpha(color: Rgba, factor: number): Rgba {
  return [color[0], color[1], color[2], color[3] * factor];
}

/** What a slot's colour and size come from, beside the view itself. */
export interface AppearanceInputs {
  hidden: ReadonlySet<number>;
  highlighted: readonly number[];
  mapped?: (slot: number) => { color: Rgba | null; radius: number | null } | undefined;
  /** Edge ids the shared subset keeps visible; none means the subset hides no edge. */
  visibleEdgeIds?: ReadonlySet<number> | null;
}

export function baseColor(view: SlotView, inputs: AppearanceInputs, slot: number): Rgba {
  const label = view.label(slot);
  if (label === undefined) return UNSET_COLOR;
  if (inputs.hidden.has(slot)) return HIDDEN_COLOR;
  const mapped = inputs.mapped?.(slot)?.color;
  if (mapped) return mapped;
  if (!label.isType) return typeHue(label.nodeType);
  const color = label.badges.length > 0 ? CAPABILITY_COLOR : TYPE_COLOR;
  return label.supporting ? withAlpha(color, SUPPORTING_ALPHA) : color;
}

export function slotSizes(view: SlotView, inputs: AppearanceInputs): Float32Array {
  const out = new Float32Array(view.slotCount);
  let largest = 1;
  for (const label of view.labels.values()) if (label.isType) largest = Math.max(largest, label.weight);
  for (let slot = 0; slot < out.length; slot += 1) {
    const label = view.label(slot);
    if (label === undefined || inputs.hidden.has(slot)) continue;
    const radius = inputs.mapped?.(slot)?.radius;
    if (radius !== null && radius !== undefined) out[slot] = radius;
    else if (label.isType) out[slot] = typeRadius(label.weight, largest, label.supporting);
    else out[slot] = INSTANCE_RADIUS;
  }
  return out;
}

export function linkWidths(view: SlotView, inputs: AppearanceInputs): Float32Array {
  const count = view.linkCount;
  const weights = new Float64Array(count);
  const shown = new Uint8Array(count);
  let heaviest = 1;
  for (let j = 0; j < count; j += 1) {
    const a = view.links[2 * j] as number;
    const b = view.links[2 * j + 1] as number;
    if (inputs.hidden.has(a) || inputs.hidden.has(b)) continue;
    const edge = view.edges[j];
    if (edge && !edge.meta && inputs.visibleEdgeIds) {
      if (edge.edge_id === null || !inputs.visibleEdgeIds.has(edge.edge_id)) continue;
    }
    shown[j] = 1;
    const both = view.label(a)?.isType === true && view.label(b)?.isType === true;
    weights[j] = both ? view.typeLinkWeight(a, b) : 0;
    heaviest = Math.max(heaviest, weights[j] as number);
  }
  const out = new Float32Array(count);
  for (let j = 0; j < count; j += 1) out[j] = shown[j] ? linkWidth(weights[j] as number, heaviest) : 0;
  return out;
}

/** One compile of the whole arrays: colours with the visible highlighted slots, sizes, widths. */
export function compileAppearance(view: SlotView, inputs: AppearanceInputs): Appearance {
  const highlighted = new Set(inputs.highlighted.filter((slot) => !inputs.hidden.has(slot)));
  return {
    colors: fillColors(view.slotCount, (slot) => baseColor(view, inputs, slot), highlighted),
    sizes: slotSizes(view, inputs),
    linkWidths: linkWidths(view, inputs),
  };
}
