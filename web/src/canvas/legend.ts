// The legend card: what the current encoding means. Rows enter the page only as text.
import { CAPABILITY_COLOR, HIGHLIGHT_COLOR, LINK_SWATCH_COLOR, type Rgba, SUPPORTING_ALPHA, TYPE_COLOR, typeHue, UNSET_COLOR, withAlpha } from './appearance.js';
import { typedText } from '../view/cells.js';
import { fieldLabel } from '../view/fields.js';
import type { CalculationMeta, FieldRef, TypedValue } from '../wire/records.js';

export interface LegendEntry {
  color: Rgba;
  label: string;
  line?: boolean;
}

export interface LegendSection {
  title: string;
  entries: LegendEntry[];
  note?: string;
}

export function cssRgba(color: Rgba): string {
  const [r, g, b, a] = color;
  return `rgba(${Math.round(r * 255)}, ${Math.round(g * 255)}, ${Math.round(b * 255)}, ${a})`;
}

export class Legend {
  readonly element: HTMLDivElement;
  private readonly toggle: HTMLButtonElement;
  private readonly body: HTMLDivElement;
  private isOpen: boolean;
  entryCount = 0;

  constructor(container: HTMLElement, startOpen = false) {
    this.element = document.createElement('div');
    this.element.className = 'trnv-legend';
    this.element.dataset.testid = 'legend';
    this.toggle = document.createElement('button');
    this.toggle.type = 'button';
    this.toggle.className = 'trnv-legend-toggle';
    this.toggle.dataset.testid = 'legend-toggle';
    this.body = document.createElement('div');
    this.body.className = 'trnv-legend-body';
    this.body.dataset.testid = 'legend-body';
    this.element.append(this.toggle, this.body);
    container.append(this.element);
    this.isOpen = startOpen;
    this.toggle.addEventListener('click', () => {
      this.isOpen = !this.isOpen;
      this.paint();
    });
    this.paint();
  }

  get opened(): boolean {
    return this.isOpen;
  }

  update(sections: readonly LegendSection[]): void {
    this.body.replaceChildren();
    let count = 0;
    for (const section of sections) {
      count += section.entries.length;
      if (section.entries.length === 0 && !section.note) continue;
      const group = document.createElement('div');
      group.className = 'trnv-legend-group';
      const title = document.createElement('div');
      title.className = 'trnv-legend-title';
      title.textContent = section.title;
      group.append(title);
      for (const entry of section.entries) {
        const row = document.createElement('div');
        row.className = 'trnv-legend-row';
        const swatch = document.createElement('span');
        swatch.className = entry.line ? 'trnv-legend-line' : 'trnv-legend-swatch';
        swatch.style.background = cssRgba(entry.color);
        const label = document.createElement('span');
        label.className = 'trnv-legend-label';
        label.textContent = entry.label;
        row.append(swatch, label);
        group.append(row);
      }
      if (section.note) {
        const note = document.createElement('div');
        note.className = 'trnv-legend-note';
        note.textContent = section.note;
        group.append(note);
      }
      this.body.append(group);
    }
    this.entryCount = count;
    this.paint();
  }

  setVisible(visible: boolean): void {
    this.element.hidden = !visible;
  }

  /**
   * The page y of the bottom of the legend's toggle box (its frame around the toggle alone, open or
   * not), or null while the legend is hidden or not laid out.
   */
  toggleBoxBottom(): number | null {
    if (this.element.hidden) return null;
    const toggle = this.toggle.getBoundingClientRect();
    if (toggle.height === 0) return null;
    const frame = this.element.getBoundingClientRect();
    // The frame's padding and border below the toggle, as when the body is closed.
    const below = this.isOpen ? toggle.top - frame.top : frame.bottom - toggle.bottom;
    return toggle.bottom + below;
  }

  open(): void {
    if (this.isOpen) return;
    this.isOpen = true;
    this.paint();
  }

  private paint(): void {
    this.toggle.textContent = `legend (${this.entryCount}) ${this.isOpen ? '▾' : '▸'}`;
    this.toggle.setAttribute('aria-expanded', String(this.isOpen));
    this.body.hidden = !this.isOpen;
  }
}

/** One row per colour state other than "value", first-seen order, with its number of nodes. */
export function colorStateEntries(nodes: readonly { color_state: string }[], unset: Rgba): LegendEntry[] {
  const counts = new Map<string, number>();
  for (const node of nodes) {
    // A node without a colour state took no part in the colour channel.
    if (node.color_state === 'value' || typeof node.color_state !== 'string') continue;
    counts.set(node.color_state, (counts.get(node.color_state) ?? 0) + 1);
  }
  return [...counts].map(([state, count]) => ({ color: unset, label: `${state} · ${count}` }));
}

/** What the legend reads of the server's appearance mapping. */
export interface LegendMapping {
  nodes: readonly { color_state: string }[];
  categories: readonly { value: TypedValue; color: Rgba; count: number }[];
  other_categories: number;
  size_min: TypedValue | null;
  size_max: TypedValue | null;
}

/** The snapshot's appearance mapping as the legend reads it; none when the view has none. */
export function legendMapping(value: unknown): LegendMapping | null {
  if (value === null || typeof value !== 'object') return null;
  const mapping = value as Partial<LegendMapping>;
  return {
    nodes: Array.isArray(mapping.nodes) ? mapping.nodes : [],
    categories: Array.isArray(mapping.categories) ? mapping.categories : [],
    other_categories: typeof mapping.other_categories === 'number' ? mapping.other_categories : 0,
    size_min: mapping.size_min ?? null,
    size_max: mapping.size_max ?? null,
  };
}

export interface LegendInputs {
  colorField: FieldRef | null;
  sizeField: FieldRef | null;
  /** The shared view's appearance mapping, or none. */
  mapping: LegendMapping | null;
  calculations: readonly CalculationMeta[];
  /** Node types of the instance nodes on screen. */
  instanceTypes: Iterable<string>;
  /** Whether some visible slot is highlighted. */
  highlightedVisible: boolean;
  /** The shared readability settings' size range, or none before any snapshot. */
  presentation: { node_size_min: number; node_size_max: number } | null;
}

export const STRUCTURAL_SIZE_NOTE = 'a type circle grows with its member count (log); an instance node is fixed';

/** Which nodes a field's values were taken from. */
export function fieldDomain(field: FieldRef, calculations: readonly CalculationMeta[]): string {
  if (field.kind === 'property') return 'Domain: loaded instances';
  const calculation = calculations.find((c) => c.id === field.calculation_id);
  const revision = calculation ? calculation.input_stamp.revision : '?';
  const count = calculation ? calculation.node_count : 0;
  return `Frozen visible input revision ${revision} · ${count} instances; outside input unavailable`;
}

function sizeRange(mapping: LegendMapping | null): string {
  const min = mapping?.size_min ?? null;
  if (min === null) return 'no numeric values';
  return `${typedText(min)} to ${typedText(mapping?.size_max ?? min)}`;
}

export function sizeNote(inputs: LegendInputs): string {
  const field = inputs.sizeField;
  if (field === null) return STRUCTURAL_SIZE_NOTE;
  const low = inputs.presentation?.node_size_min ?? 4;
  const high = inputs.presentation?.node_size_max ?? 22;
  return `node size is ${fieldLabel(field, inputs.calculations)} · ${fieldDomain(field, inputs.calculations)} · ${sizeRange(inputs.mapping)} · ${low}–${high} radius; missing/non-numeric values use the minimum`;
}

function colorSection(inputs: LegendInputs): LegendSection {
  const { colorField, mapping, calculations } = inputs;
  if (colorField !== null && mapping !== null) {
    const entries: LegendEntry[] = mapping.categories.map((category) => ({
      color: category.color,
      label: `${typedText(category.value)} · ${category.count}`,
    }));
    if (mapping.other_categories > 0) entries.push({ color: UNSET_COLOR, label: `other · ${mapping.other_categories} categories` });
    entries.push(...colorStateEntries(mapping.nodes, UNSET_COLOR));
    return {
      title: `colour — ${fieldLabel(colorField, calculations)}`,
      entries,
      note: `${fieldDomain(colorField, calculations)}. Visual filters keep these colors stable.`,
    };
  }
  return {
    title: 'colour — structural',
    entries: [
      { color: TYPE_COLOR, label: 'type' },
      { color: CAPABILITY_COLOR, label: 'type with capabilities (ts/geo/loc/vec)' },
      { color: withAlpha(TYPE_COLOR, SUPPORTING_ALPHA), label: 'supporting type — quieter, and smaller' },
      ...[...new Set(inputs.instanceTypes)].sort().map((name) => ({ color: typeHue(name), label: `${name} (instance)` })),
    ],
  };
}

/** The legend of the encoding in force, in order: colour, found, size, links. */
export function legendSections(inputs: LegendInputs): LegendSection[] {
  const sections: LegendSection[] = [colorSection(inputs)];
  if (inputs.highlightedVisible) sections.push({ title: 'found', entries: [{ color: HIGHLIGHT_COLOR, label: 'search or query hit' }] });
  sections.push({ title: 'size', entries: [], note: sizeNote(inputs) });
  sections.push({ title: 'links', entries: [{ color: LINK_SWATCH_COLOR, label: 'thicker = more edges between the two types', line: true }] });
  return sections;
}
