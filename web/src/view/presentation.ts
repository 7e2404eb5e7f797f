// The shared readability settings as the shared view holds them, and the defaults a view starts
// from. A snapshot's settings are read over the defaults, so a member it leaves out keeps its
// default.
import type { PresentationSettings } from '../wire/records.js';

export const DEFAULT_PRESENTATION: Readonly<PresentationSettings> = Object.freeze({
  label_density: 1,
  prioritize_selected_labels: true,
  prioritize_hovered_labels: false,
  edge_opacity: 1,
  node_size_min: 4,
  node_size_max: 22,
  legend_visible: true,
});

/** A snapshot's presentation member read over the defaults. */
export function presentationOf(value: unknown): PresentationSettings {
  return value !== null && typeof value === 'object'
    ? { ...DEFAULT_PRESENTATION, ...(value as Partial<PresentationSettings>) }
    : { ...DEFAULT_PRESENTATION };
}
