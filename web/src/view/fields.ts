// Field references: the columns a table shows, either a stored property or a column of a frozen
// calculation. Keys identify a column in every map of the client.
import type { CalculationMeta, FieldRef, SharedSnapshotMeta } from '../wire/records.js';

/** Unique across kinds: a property whose name holds a separator cannot collide with a derived key. */
export function fieldKey(field: FieldRef): string {
  return field.kind === 'property'
    ? `property:${JSON.stringify(field.name)}`
    : `derived:${JSON.stringify([field.calculation_id, field.column])}`;
}

export function calculationLabel(kind: string): string {
  if (kind === 'degree') return 'Degree';
  if (kind === 'weak-components') return 'Weak components';
  return kind;
}

export function fieldLabel(field: FieldRef, calculations: readonly CalculationMeta[]): string {
  if (field.kind === 'property') return field.name;
  const calculation = calculations.find((c) => c.id === field.calculation_id);
  const kind = calculation ? calculationLabel(calculation.kind) : 'Calculation';
  const key = fieldKey(field);
  const definition = calculation?.fields.find((f) => fieldKey(f.field) === key);
  return `${kind} ${field.calculation_id} · ${definition ? definition.label : field.column}`;
}

/** The part of an automation id that names a field. */
export function fieldTestId(field: FieldRef): string {
  return field.kind === 'property'
    ? field.name
    : `derived-${encodeURIComponent(field.calculation_id)}-${encodeURIComponent(field.column)}`;
}

/** Changes when a frozen column starts to describe other input. Empty for a property. */
export function calculationInputKey(field: FieldRef, calculations: readonly CalculationMeta[]): string {
  if (field.kind === 'property') return '';
  const calculation = calculations.find((c) => c.id === field.calculation_id);
  return JSON.stringify(calculation ? calculation.input_stamp : null);
}

export function calculationMatchesSubset(calculation: CalculationMeta, snapshot: SharedSnapshotMeta): boolean {
  return (
    calculation.input_stamp.generation === snapshot.stamp.generation &&
    calculation.input_subset_revision === snapshot.subset_revision
  );
}

export function calculationListKey(snapshot: SharedSnapshotMeta): string {
  return `${snapshot.stamp.generation}:${snapshot.subset_revision}:${JSON.stringify(snapshot.calculations)}`;
}
