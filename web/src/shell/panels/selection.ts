// The selection card: what expanding the selected type or node would add, counted before anything
// is fetched, with the node's properties and the expand, collapse and browse actions.
import { recordText, typedText } from '../../view/cells.js';
import type { RecordCell } from '../../wire/records.js';
import { button, element, field, grouped } from '../dom.js';
import type { ExpansionPreview, NodeDetail } from '../../wire/replies.js';

export const EMPTY_SELECTION_HINT = 'Click a node to see what expanding it would add.';
export const SHORT_VALUE_LIMIT = 120;
export const VALUE_PREVIEW_LENGTH = 70;

export interface SelectionActions {
  expand: (slot: number, relationship: string, direction: 'out' | 'in', limit: number | null) => void;
  collapse: (slot: number) => void;
  browseType: (nodeType: string, limit: number | null) => void;
}

/** The box's value as a base-10 integer when finite and above 0; otherwise the server's default. */
export function requestedLimit(text: string): number | null {
  const value = Number.parseInt(text, 10);
  return Number.isFinite(value) && value > 0 ? value : null;
}

/** A plain JSON value as text: null or absent empty, strings as themselves, the rest as JSON. */
export function formatCell(value: unknown): string {
  if (value === null || value === undefined) return '';
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean' || typeof value === 'bigint') return String(value);
  return JSON.stringify(value) ?? '';
}

const CELL_STATES = new Set(['value', 'null', 'missing', 'unavailable', 'truncated']);

function isRecordCell(value: unknown): value is RecordCell {
  return value !== null && typeof value === 'object' && !Array.isArray(value) && CELL_STATES.has(String((value as { state?: unknown }).state));
}

/**
 * A property value as text. The server may give a node's property as its record cell; a cell's
 * own value is then shown as `formatCell` would show the plain value.
 */
export function propertyText(value: unknown): string {
  if (!isRecordCell(value)) return formatCell(value);
  if (value.state === 'null' || value.state === 'missing') return '';
  if (value.state !== 'value') return recordText(value);
  const typed = value.value;
  switch (typed.type) {
    case 'null':
      return '';
    case 'string':
    case 'date':
    case 'timestamp':
    case 'unique-id':
    case 'int64':
      return typed.value;
    case 'float64':
    case 'boolean':
      return String(typed.value);
    default:
      return typedText(typed);
  }
}

export function previewTitle(preview: ExpansionPreview): string {
  if (preview.scope === 'type') return `${preview.node_type} (type)`;
  const title = preview.title === '' ? `${preview.node_type} node` : preview.title;
  return `${title} — ${preview.node_type}`;
}

export function previewSummary(preview: ExpansionPreview): string {
  const count = preview.relationships.length;
  if (count === 0) return 'no relationships to expand';
  const noun = count === 1 ? 'relationship' : 'relationships';
  return `${grouped.format(preview.total_edges)} edges across ${grouped.format(count)} ${noun} — up to ${grouped.format(preview.max_nodes)} nodes per expansion`;
}

export function relationshipText(name: string, direction: 'out' | 'in', otherType: string): string {
  return direction === 'out' ? `${name} → ${otherType}` : `${name} ← ${otherType}`;
}

/** Short text as is; longer text as a disclosure that opens on the whole value. */
export function valueElement(text: string): HTMLElement {
  const chars = Array.from(text);
  if (chars.length <= SHORT_VALUE_LIMIT) return element('span', undefined, text);
  const details = element('details', 'trnv-full-value');
  const summary = element('summary', undefined, `${chars.slice(0, VALUE_PREVIEW_LENGTH).join('')}… · read full value`);
  details.append(summary, element('div', undefined, text));
  return details;
}

export class SelectionCard {
  readonly card: HTMLDivElement;
  readonly limitField: HTMLLabelElement;
  private readonly limitInput: HTMLInputElement;

  constructor(
    body: HTMLElement,
    private readonly actions: SelectionActions,
  ) {
    this.card = element('div', 'trnv-card trnv-selection', undefined, 'selection-card');
    this.limitInput = element('input', 'trnv-input', undefined, 'expand-limit');
    this.limitInput.type = 'number';
    this.limitInput.min = '1';
    this.limitInput.placeholder = 'server default';
    this.limitField = field('max nodes', this.limitInput);
    body.append(this.card, this.limitField);
    this.clear();
  }

  /** The limit the actions ask for: less than the server's bound or its default, never more. */
  get limit(): number | null {
    return requestedLimit(this.limitInput.value);
  }

  clear(): void {
    this.card.replaceChildren(element('p', 'trnv-hint', EMPTY_SELECTION_HINT, 'selection-hint'));
  }

  show(preview: ExpansionPreview, detail: NodeDetail | null): number {
    const parts: HTMLElement[] = [element('div', 'trnv-selection-title', previewTitle(preview), 'selection-title')];
    const browse = button(
      preview.scope === 'type' ? `Browse ${preview.node_type} instances` : `Browse more ${preview.node_type}`,
      'browse-type',
    );
    browse.classList.add('trnv-browse-action');
    browse.addEventListener('click', () => this.actions.browseType(preview.node_type, this.limit));
    parts.push(browse);

    const properties = detail?.properties ?? [];
    if (properties.length > 0) {
      const list = element('dl', 'trnv-props', undefined, 'node-properties');
      for (const [key, value] of properties) {
        const definition = element('dd');
        definition.append(valueElement(propertyText(value)));
        list.append(element('dt', undefined, key), definition);
      }
      parts.push(list);
    }

    parts.push(element('div', 'trnv-hint', previewSummary(preview), 'preview-summary'));
    const rows = element('div', 'trnv-preview', undefined, 'preview-rows');
    for (const relationship of preview.relationships) {
      const row = element('div', 'trnv-preview-row');
      const expand = button('expand', `expand-${relationship.name}-${relationship.direction}`, true);
      expand.addEventListener('click', () =>
        this.actions.expand(preview.slot, relationship.name, relationship.direction, this.limit),
      );
      row.append(
        element('span', 'trnv-preview-name', relationshipText(relationship.name, relationship.direction, relationship.other_type)),
        element('span', 'trnv-preview-count', grouped.format(relationship.count)),
        expand,
      );
      rows.append(row);
    }
    parts.push(rows);
    const collapse = button('collapse', 'collapse', true);
    collapse.addEventListener('click', () => this.actions.collapse(preview.slot));
    parts.push(collapse);
    this.card.replaceChildren(...parts);
    return preview.relationships.length;
  }
}
