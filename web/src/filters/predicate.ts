// What the Filters card's form means, without a page: one predicate built from the form's values
// (or the sentence that refuses them), the list of filters an edit hands to the shared view, and
// the texts that describe the filters in force and the server's distributions. The card never
// evaluates a predicate; the server does.
import { typedText } from '../view/cells.js';
import { fieldKey, fieldLabel } from '../view/fields.js';
import type { CalculationMeta, FieldRef, SubsetDistribution, SubsetFilter, SubsetPredicate, SubsetSnapshot, TypedValue } from '../wire/records.js';

export type FilterKind = 'type' | 'category' | 'numeric-range' | 'missing' | 'relation' | 'hide-isolated';
export type FieldSource = 'source property' | 'calculated field';
export type ValueType = 'string' | 'int64' | 'float64' | 'boolean';

export const FILTER_KINDS: readonly FilterKind[] = ['type', 'category', 'numeric-range', 'missing', 'relation', 'hide-isolated'];
export const FIELD_SOURCES: readonly FieldSource[] = ['source property', 'calculated field'];
export const VALUE_TYPES: readonly ValueType[] = ['string', 'int64', 'float64', 'boolean'];

/** What the form holds when "Apply filter" is pressed. */
export interface FilterForm {
  kind: FilterKind;
  choices: readonly string[];
  source: FieldSource;
  propertyName: string;
  /** The field key of the chosen calculated field, or empty. */
  calculatedKey: string;
  calculatedFields: readonly FieldRef[];
  valueType: ValueType;
  values: string;
  minimum: string;
  maximum: string;
  includeNull: boolean;
  includeMissing: boolean;
}

/** Kinds that filter on a field. */
export function usesField(kind: FilterKind): boolean {
  return kind === 'category' || kind === 'numeric-range' || kind === 'missing';
}

const integerText = /^-?[0-9]+$/;

class FormError extends Error {}

function rangeBound(text: string): TypedValue | null {
  const trimmed = text.trim();
  if (trimmed === '') return null;
  if (integerText.test(trimmed)) return { type: 'int64', value: trimmed };
  const number = Number(text);
  if (Number.isFinite(number)) return { type: 'float64', value: number };
  throw new FormError('A numeric range needs finite numbers.');
}

function categoryValue(piece: string, type: ValueType): TypedValue {
  const trimmed = piece.trim();
  switch (type) {
    case 'int64':
      if (!integerText.test(trimmed)) throw new FormError('Integer values need decimal digits.');
      return { type: 'int64', value: trimmed };
    case 'float64': {
      const number = Number(trimmed);
      if (trimmed === '' || !Number.isFinite(number)) throw new FormError('Enter a finite number.');
      return { type: 'float64', value: number };
    }
    case 'boolean':
      if (trimmed !== 'true' && trimmed !== 'false') throw new FormError('Boolean values are true or false.');
      return { type: 'boolean', value: trimmed === 'true' };
    default:
      return { type: 'string', value: trimmed };
  }
}

function formField(form: FilterForm): FieldRef {
  if (form.source === 'source property') {
    const name = form.propertyName.trim();
    if (name === '') throw new FormError('Enter a source property name.');
    return { kind: 'property', name };
  }
  const field = form.calculatedFields.find((candidate) => fieldKey(candidate) === form.calculatedKey);
  if (field === undefined) throw new FormError('Select an available calculated field.');
  return field;
}

/** The predicate the form describes, or the error text ("Error: …") that sends nothing. */
export function buildPredicate(form: FilterForm): { predicate: SubsetPredicate } | { error: string } {
  try {
    if (form.kind === 'type' || form.kind === 'relation') {
      if (form.choices.length === 0) throw new FormError('Select at least one type or relationship.');
      const names = [...form.choices];
      return { predicate: form.kind === 'type' ? { kind: 'type', node_types: names } : { kind: 'relation', names } };
    }
    if (form.kind === 'hide-isolated') return { predicate: { kind: 'hide-isolated' } };
    const common = { field: formField(form), include_null: form.includeNull, include_missing: form.includeMissing };
    if (form.kind === 'missing') return { predicate: { kind: 'missing', ...common } };
    if (form.kind === 'numeric-range') {
      return { predicate: { kind: 'numeric-range', ...common, min: rangeBound(form.minimum), max: rangeBound(form.maximum) } };
    }
    return { predicate: { kind: 'category', ...common, values: form.values.split(',').map((piece) => categoryValue(piece, form.valueType)) } };
  } catch (error) {
    if (error instanceof FormError) return { error: `Error: ${error.message}` };
    throw error;
  }
}

/** Ids of the filters this card adds: the page's clock, then a serial from 1. */
export function filterId(nowMs: number, serial: number): string {
  return `ui-${nowMs}-${serial}`;
}

export function withToggled(filters: readonly SubsetFilter[], id: string, enabled: boolean): SubsetFilter[] {
  return filters.map((filter) => (filter.id === id ? { ...filter, enabled } : filter));
}

export function without(filters: readonly SubsetFilter[], id: string): SubsetFilter[] {
  return filters.filter((filter) => filter.id !== id);
}

export function describeFilter(predicate: SubsetPredicate, calculations: readonly CalculationMeta[]): string {
  switch (predicate.kind) {
    case 'type':
      return `Types: ${predicate.node_types.join(', ')}`;
    case 'relation':
      return `Relationships: ${predicate.names.join(', ')}`;
    case 'hide-isolated':
      return 'Hide isolated instances';
    default:
      return `${predicate.kind}: ${fieldLabel(predicate.field, calculations)}`;
  }
}

export function countsText(counts: SubsetSnapshot['counts']): string {
  return `${counts.visible_nodes} / ${counts.loaded_nodes} loaded instances · ${counts.visible_edges} / ${counts.loaded_edges} loaded relationships visible`;
}

/** The paragraphs that describe one distribution. */
export function distributionLines(distribution: SubsetDistribution): string[] {
  const d = distribution;
  const lines = [`${d.scope}: ${d.matching_nodes} / ${d.input_nodes} match · ${d.null} null · ${d.missing} missing · ${d.unavailable} unavailable`];
  const categories = d.categories ?? [];
  if (categories.length > 0) lines.push(categories.map((entry) => `${typedText(entry.value)}: ${entry.count}`).join(' · '));
  if (d.min != null || d.max != null) {
    lines.push(`Range ${d.min != null ? typedText(d.min) : 'no minimum'} to ${d.max != null ? typedText(d.max) : 'no maximum'}`);
  }
  if (d.other_values > 0) lines.push(`${d.other_values} other values`);
  return lines;
}
