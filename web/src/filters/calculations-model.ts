// What the Calculated fields card shows, without a page: which calculation answers a request the
// card sent, the sentences it then reads, the texts of a listed calculation and when its controls
// are disabled. The server computes every value; the card only asks and lists.
import { calculationLabel, calculationMatchesSubset } from '../view/fields.js';
import type { CalculationMeta, SharedSnapshotMeta } from '../wire/records.js';

/** The calculations the shared view keeps at most. */
export const MAX_CALCULATIONS = 8;
export const CALCULATIONS_FULL = 'Eight calculations are retained. Recompute an existing result to reuse its fields.';
export const CALCULATIONS_INITIAL = 'Calculate over the acknowledged visible instances and exact relation records.';
export const CALCULATIONS_INPUT =
  'Input: the current visible subset, including parallel relation records and self-loops. Values stay frozen until explicitly recomputed; source properties are unchanged.';
export const CONNECTION_CHANGED = 'Connection changed. Inspect the acknowledged calculation list before retrying.';
export const CALCULATION_KINDS: readonly { kind: string; text: string }[] = [
  { kind: 'degree', text: 'Directed degree' },
  { kind: 'weak-components', text: 'Weak components' },
];

/** A request the card is waiting on. */
export interface PendingCalculation {
  requestId: string;
  /** The calculation being recomputed, or null for a new one. */
  recomputing: string | null;
  /** The ids listed when the request was sent. */
  known: ReadonlySet<string>;
}

/** The calculation a request produced: the recomputed one, else the first id not known before. */
export function answeredCalculation(snapshot: SharedSnapshotMeta, pending: PendingCalculation): CalculationMeta | null {
  const calculations = snapshot.calculations ?? [];
  if (pending.recomputing !== null) return calculations.find((c) => c.id === pending.recomputing) ?? null;
  return calculations.find((c) => !pending.known.has(c.id)) ?? null;
}

export function readyText(calculation: CalculationMeta | null): string {
  if (calculation === null) return 'Calculation acknowledged.';
  return `${calculationLabel(calculation.kind)} ${calculation.id} ready · ${calculation.node_count} instances · ${calculation.edge_count} relation records.`;
}

export function startText(recomputing: boolean): string {
  return recomputing ? 'Recomputing against the current visible subset…' : 'Calculating the current visible subset…';
}

export function calculationHeading(calculation: CalculationMeta): string {
  return `${calculationLabel(calculation.kind)} · ${calculation.id}`;
}

export function calculationSummary(calculation: CalculationMeta, snapshot: SharedSnapshotMeta): string {
  const frozen = calculationMatchesSubset(calculation, snapshot) ? 'Frozen; matches current visible subset' : 'Frozen from an earlier visible subset';
  return `${calculation.node_count} instances · ${calculation.edge_count} relation records · input revision ${calculation.input_stamp.revision} · ${frozen}`;
}

export function calculationFieldsText(calculation: CalculationMeta): string {
  return calculation.fields.map((field) => `${field.label} (${field.value_type})`).join(' · ');
}

/** Which controls are disabled, and the calculate button's tooltip. */
export function busyState(snapshot: SharedSnapshotMeta | null, pending: boolean): { calculate: boolean; others: boolean; tooltip: string } {
  const full = (snapshot?.calculations ?? []).length >= MAX_CALCULATIONS;
  return { calculate: snapshot === null || pending || full, others: pending, tooltip: full ? CALCULATIONS_FULL : '' };
}
