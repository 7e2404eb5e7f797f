// The chart model of one query table: its limits, its types and its one error. A chart is tied
// to exactly one bounded result; every point remembers the row (and list item) it came from, and
// a build either accepts every point or fails as a whole.
import type { RevisionStamp } from '../wire/records.js';

export const MAX_CHART_POINTS = 5000;
export const MAX_CHART_SERIES = 20;
export const MAX_BAR_CATEGORIES = 100;

export type ChartKind = 'line' | 'bar' | 'scatter';
export type ChartShape = 'rows' | 'point-map-array' | 'paired-arrays';
export type ChartXKind = 'number' | 'date' | 'category';

export interface ChartMapping {
  kind: ChartKind;
  shape: ChartShape;
  /** Column names, or map keys for "point-map-array". */
  x: string;
  y: string;
  series?: string;
  /** The list column of a "point-map-array". */
  points?: string;
}

export interface MonthlyAverageTransform {
  kind: 'monthly-average-calendar-day-rate';
  confirmedMonthly: boolean;
  scale: number;
}

export interface ChartBuildOptions {
  transform?: MonthlyAverageTransform;
  xLabel?: string;
  yLabel?: string;
  unit?: string;
}

export interface ChartColumnProfile {
  name: string;
  present: number;
  missing: number;
  truncated: number;
  types: string[];
  numeric: boolean;
  strictDates: boolean;
  list: boolean;
}

export interface ChartSuggestion {
  kind: ChartKind;
  mapping: ChartMapping;
  reason: string;
}

export interface ChartAnalysis {
  rows: number;
  truncated: boolean;
  columns: ChartColumnProfile[];
  suggestions: ChartSuggestion[];
}

export interface ChartPoint {
  /** The value, milliseconds since the epoch for a date, or the category's index. */
  x: number;
  /** Null for a gap. */
  y: number | null;
  /** −1 for a gap the monthly transform inserted. */
  sourceRow: number;
  sourceIndex?: number;
}

export interface ChartSeries {
  key: string;
  label: string;
  points: ChartPoint[];
}

export interface ChartCoverage {
  sourceRows: number;
  expandedPoints: number;
  plottedPoints: number;
  missingY: number;
  insertedGaps: number;
  rejectedPoints: number;
}

export interface ChartProvenance {
  tableStamp: RevisionStamp | null;
  resultRowsReturned: number;
  resultRowsTotal: number;
  resultTruncated: boolean;
}

export interface ChartModel {
  kind: ChartKind;
  mapping: ChartMapping;
  xKind: ChartXKind;
  xLabels: string[] | null;
  series: ChartSeries[];
  coverage: ChartCoverage;
  provenance: ChartProvenance;
  xLabel: string;
  yLabel: string;
  unit?: string;
  transform?: MonthlyAverageTransform;
}

export type ChartErrorCode =
  | 'unknown-column'
  | 'missing-cell'
  | 'truncated-cell'
  | 'unavailable-cell'
  | 'array-column'
  | 'array-shape'
  | 'array-key'
  | 'array-length'
  | 'unsafe-number'
  | 'missing-x'
  | 'invalid-x'
  | 'invalid-y'
  | 'mixed-x'
  | 'series-bound'
  | 'duplicate-x'
  | 'category-bound'
  | 'point-bound'
  | 'truncated-result'
  | 'monthly-confirmation'
  | 'invalid-scale'
  | 'invalid-month'
  | 'duplicate-month'
  | 'monthly-x';

export class ChartModelError extends Error {
  constructor(
    readonly code: ChartErrorCode,
    message: string,
  ) {
    super(message);
    this.name = 'ChartModelError';
  }
}
