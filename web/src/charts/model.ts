// Column profiles, automatic suggestions and the chart model of one query table. Pure functions
// of a table, a mapping and options: a truncated result is refused, values are never rounded or
// aligned by guess, and a build accepts every point or fails as a whole.
import type { TypedValue } from '../wire/records.js';
import type { QueryTable } from '../wire/query-table.js';
import { expandChartValues } from './arrays.js';
import { applyMonthlyAverage } from './monthly.js';
import {
  ChartModelError,
  MAX_BAR_CATEGORIES,
  MAX_CHART_POINTS,
  MAX_CHART_SERIES,
  type ChartAnalysis,
  type ChartBuildOptions,
  type ChartColumnProfile,
  type ChartMapping,
  type ChartModel,
  type ChartSeries,
  type ChartSuggestion,
  type ChartXKind,
} from './types.js';
import { displayText, isSafeNumber, safeNumber, strictDateMs, valueKey } from './values.js';

function profileColumn(table: QueryTable, column: number): ChartColumnProfile {
  const profile: ChartColumnProfile = {
    name: table.columns[column] ?? '',
    present: 0,
    missing: 0,
    truncated: 0,
    types: [],
    numeric: true,
    strictDates: true,
    list: true,
  };
  const types = new Set<string>();
  for (let row = 0; row < table.bound.returned; row++) {
    const cell = table.cells[column]?.[row];
    if (cell?.state === 'truncated') profile.truncated++;
    else if (cell?.state !== 'value' || cell.value.type === 'null') profile.missing++;
    else {
      profile.present++;
      types.add(cell.value.type);
      profile.numeric &&= isSafeNumber(cell.value);
      profile.strictDates &&= strictDateMs(cell.value) !== null;
      profile.list &&= cell.value.type === 'list';
    }
  }
  profile.types = [...types].sort();
  if (profile.present === 0) profile.numeric = profile.strictDates = profile.list = false;
  return profile;
}

function listValues(table: QueryTable, column: number): TypedValue[][] {
  const lists: TypedValue[][] = [];
  for (let row = 0; row < table.bound.returned; row++) {
    const cell = table.cells[column]?.[row];
    if (cell?.state === 'value' && cell.value.type === 'list') lists.push(cell.value.value);
  }
  return lists;
}

function pointMapSuggestion(table: QueryTable, profiles: ChartColumnProfile[]): ChartSuggestion | null {
  const column = profiles.findIndex((profile) => profile.list && profile.truncated === 0);
  if (column < 0) return null;
  const items = listValues(table, column).flat();
  if (items.length === 0 || items.some((item) => item.type !== 'map')) return null;
  const byKey = new Map<string, TypedValue[]>();
  for (const item of items) {
    if (item.type !== 'map') continue;
    for (const [key, value] of item.value) {
      const values = byKey.get(key) ?? [];
      values.push(value);
      byKey.set(key, values);
    }
  }
  const complete = [...byKey].filter(([, values]) => values.length === items.length);
  const x = complete.find(([, values]) => values.every((value) => strictDateMs(value) !== null))?.[0];
  const y = complete.find(([, values]) => values.every(isSafeNumber))?.[0];
  if (x === undefined || y === undefined) return null;
  const series = profiles.find((profile, index) => index !== column && !profile.list && profile.present > 0)?.name;
  const mapping: ChartMapping = { kind: 'line', shape: 'point-map-array', x, y, points: profiles[column]!.name };
  if (series !== undefined) mapping.series = series;
  return { kind: 'line', mapping, reason: 'A complete list of consistently shaped date/value points supports a time series.' };
}

function candidateSuggestions(table: QueryTable, profiles: ChartColumnProfile[]): ChartSuggestion[] {
  const usable = profiles.filter((profile) => profile.truncated === 0);
  const numeric = usable.filter((profile) => profile.numeric).map((profile) => profile.name);
  const dates = usable.filter((profile) => profile.strictDates).map((profile) => profile.name);
  const categories = usable
    .filter((profile) => profile.present > 0 && !profile.numeric && !profile.strictDates && !profile.list)
    .map((profile) => profile.name);
  const series = categories[0];
  const withSeries = (mapping: ChartMapping): ChartMapping => (series === undefined ? mapping : { ...mapping, series });
  const out: ChartSuggestion[] = [];
  if (dates[0] !== undefined && numeric[0] !== undefined && dates[0] !== numeric[0]) {
    out.push({
      kind: 'line',
      mapping: withSeries({ kind: 'line', shape: 'rows', x: dates[0], y: numeric[0] }),
      reason: 'A complete date column and numeric value support a time series.',
    });
  }
  if (numeric[0] !== undefined && numeric[1] !== undefined) {
    const mapping = withSeries({ kind: 'line', shape: 'rows', x: numeric[0], y: numeric[1] });
    out.push({ kind: 'line', mapping, reason: 'Distinct numeric x values and a numeric value support an ordered line.' });
    out.push({ kind: 'scatter', mapping: { ...mapping, kind: 'scatter' }, reason: 'Two numeric columns support a scatter plot.' });
  }
  if (series !== undefined && numeric[0] !== undefined) {
    out.push({ kind: 'bar', mapping: { kind: 'bar', shape: 'rows', x: series, y: numeric[0] }, reason: 'A category and numeric value support bars.' });
  }
  const pointMap = pointMapSuggestion(table, profiles);
  if (pointMap) out.push(pointMap);
  return out;
}

/** Column profiles and the suggestions that build; a truncated table has none. */
export function analyzeQueryResult(table: QueryTable): ChartAnalysis {
  const profiles = table.columns.map((_, column) => profileColumn(table, column));
  const suggestions = candidateSuggestions(table, profiles).filter((suggestion) => {
    try {
      buildChart(table, suggestion.mapping);
      return true;
    } catch {
      return false;
    }
  });
  return { rows: table.bound.returned, truncated: table.bound.truncated, columns: profiles, suggestions };
}

const categoryTypes = new Set(['string', 'boolean', 'unique-id']);

function classifyX(value: TypedValue | null, categories: Map<string, number>, labels: string[]): { kind: ChartXKind; x: number } {
  const date = strictDateMs(value);
  if (date !== null) return { kind: 'date', x: date };
  if (value !== null && (value.type === 'float64' || value.type === 'int64')) return { kind: 'number', x: safeNumber(value)! };
  if (value === null) throw new ChartModelError('missing-x', 'Every chart point needs an x value.');
  if (!categoryTypes.has(value.type)) throw new ChartModelError('invalid-x', `Values of type ${value.type} cannot be used on this axis.`);
  const key = valueKey(value);
  let index = categories.get(key);
  if (index === undefined) {
    index = labels.length;
    categories.set(key, index);
    labels.push(displayText(value));
  }
  return { kind: 'category', x: index };
}

function readY(value: TypedValue | null): number | null {
  if (value === null) return null;
  const number = safeNumber(value);
  if (number === null) throw new ChartModelError('invalid-y', 'The chosen y column must contain only numeric values or gaps.');
  return number;
}

/** The chart model of a table under a mapping, or a `ChartModelError`. */
export function buildChart(table: QueryTable, mapping: ChartMapping, options: ChartBuildOptions = {}): ChartModel {
  const bound = table.bound;
  if (bound.truncated) {
    throw new ChartModelError('truncated-result', `Query returned ${bound.returned} of ${bound.total} rows; narrow or aggregate it before charting.`);
  }
  const values = expandChartValues(table, mapping);
  if (values.length > MAX_CHART_POINTS) {
    throw new ChartModelError('point-bound', `Chart expands to ${values.length} points; the limit is ${MAX_CHART_POINTS}.`);
  }
  const categories = new Map<string, number>();
  const labels: string[] = [];
  const series = new Map<string, ChartSeries>();
  const seen = new Map<string, Set<number>>();
  const uniqueX = (mapping.kind === 'line' || mapping.kind === 'bar') && !options.transform;
  let xKind: ChartXKind | null = null;
  let missingY = 0;
  for (const value of values) {
    const x = classifyX(value.x, categories, labels);
    if (xKind !== null && x.kind !== xKind) throw new ChartModelError('mixed-x', 'The chosen x column mixes incompatible value types.');
    xKind = x.kind;
    const y = readY(value.y);
    if (y === null) missingY++;
    const key = value.series === undefined ? 'default' : valueKey(value.series);
    let entry = series.get(key);
    if (!entry) {
      if (series.size >= MAX_CHART_SERIES) throw new ChartModelError('series-bound', `Charts support at most ${MAX_CHART_SERIES} series.`);
      entry = { key, label: value.series === undefined ? 'Series' : displayText(value.series), points: [] };
      series.set(key, entry);
      seen.set(key, new Set());
    }
    const xs = seen.get(key)!;
    if (uniqueX && xs.has(x.x)) {
      throw new ChartModelError('duplicate-x', `Series “${entry.label}” contains duplicate x values; aggregate or add a series mapping.`);
    }
    xs.add(x.x);
    entry.points.push(value.sourceIndex === undefined ? { x: x.x, y, sourceRow: value.sourceRow } : { x: x.x, y, sourceRow: value.sourceRow, sourceIndex: value.sourceIndex });
  }
  if (mapping.kind === 'bar' && new Set([...seen.values()].flatMap((xs) => [...xs])).size > MAX_BAR_CATEGORIES) {
    throw new ChartModelError('category-bound', `Bar charts support at most ${MAX_BAR_CATEGORIES} categories.`);
  }
  const list = [...series.values()];
  let insertedGaps = 0;
  if (options.transform) {
    if (xKind !== 'date') throw new ChartModelError('monthly-x', 'Monthly conversion requires strict calendar dates on the x axis.');
    insertedGaps = applyMonthlyAverage(list, options.transform);
  }
  const total = list.reduce((sum, entry) => sum + entry.points.length, 0);
  if (total > MAX_CHART_POINTS) {
    throw new ChartModelError('point-bound', `Chart contains ${total} points after inserting calendar gaps; the limit is ${MAX_CHART_POINTS}.`);
  }
  const kind = xKind ?? 'number';
  const model: ChartModel = {
    kind: mapping.kind,
    mapping: { ...mapping },
    xKind: kind,
    xLabels: kind === 'category' ? labels : null,
    series: list,
    coverage: {
      sourceRows: bound.returned,
      expandedPoints: values.length,
      plottedPoints: list.reduce((sum, entry) => sum + entry.points.filter((point) => point.y !== null).length, 0),
      missingY,
      insertedGaps,
      rejectedPoints: 0,
    },
    provenance: { tableStamp: table.stamp, resultRowsReturned: bound.returned, resultRowsTotal: bound.total, resultTruncated: bound.truncated },
    xLabel: options.xLabel ?? mapping.x,
    yLabel: options.yLabel ?? mapping.y,
  };
  if (options.unit !== undefined) model.unit = options.unit;
  if (options.transform) model.transform = { ...options.transform };
  return model;
}
