// The mapped values of a query table, read in one of three source shapes: one point per row,
// one point per map item of a list column, or two list columns zipped item by item. Alignment is
// never guessed: a shape that does not fit fails.
import type { TypedValue } from '../wire/records.js';
import type { QueryTable } from '../wire/query-table.js';
import { ChartModelError, type ChartMapping } from './types.js';

/** One mapped value; `series` is undefined when the mapping has no series column. */
export interface ExpandedValue {
  x: TypedValue | null;
  y: TypedValue | null;
  series: TypedValue | null | undefined;
  sourceRow: number;
  sourceIndex?: number;
}

function columnIndex(table: QueryTable, name: string): number {
  const index = table.columns.indexOf(name);
  if (index < 0) throw new ChartModelError('unknown-column', `Query result has no “${name}” column.`);
  return index;
}

/** The value of one cell: null for a null or missing cell; truncated and unavailable fail. */
export function readCell(table: QueryTable, column: string, row: number): TypedValue | null {
  const cell = table.cells[columnIndex(table, column)]?.[row];
  if (cell === undefined) throw new ChartModelError('missing-cell', `Column “${column}” has no value at row ${row + 1}.`);
  switch (cell.state) {
    case 'truncated':
      throw new ChartModelError('truncated-cell', `Column “${column}” is truncated; return complete rows with UNWIND.`);
    case 'unavailable':
      throw new ChartModelError('unavailable-cell', `Column “${column}” is unavailable: ${cell.reason}`);
    case 'value':
      return cell.value.type === 'null' ? null : cell.value;
    default:
      return null;
  }
}

function mapValue(item: TypedValue, key: string, index: number): TypedValue | null {
  if (item.type !== 'map') throw new Error('unreachable');
  const pair = item.value.find(([name]) => name === key);
  if (!pair) throw new ChartModelError('array-key', `Point ${index + 1} has no “${key}” value.`);
  return pair[1].type === 'null' ? null : pair[1];
}

function pointMapRow(table: QueryTable, mapping: ChartMapping, row: number, series: TypedValue | null | undefined, out: ExpandedValue[]): void {
  if (!mapping.points) throw new ChartModelError('array-column', 'Point-map arrays require a containing list column.');
  const list = readCell(table, mapping.points, row);
  if (list === null || list.type !== 'list') throw new ChartModelError('array-shape', `Column “${mapping.points}” is not a list.`);
  list.value.forEach((item, index) => {
    if (item.type !== 'map') throw new ChartModelError('array-shape', `Point ${index + 1} at row ${row + 1} is not a map.`);
    out.push({ x: mapValue(item, mapping.x, index), y: mapValue(item, mapping.y, index), series, sourceRow: row, sourceIndex: index });
  });
}

function pairedRow(table: QueryTable, mapping: ChartMapping, row: number, series: TypedValue | null | undefined, out: ExpandedValue[]): void {
  const xs = readCell(table, mapping.x, row);
  const ys = readCell(table, mapping.y, row);
  if (xs === null || ys === null || xs.type !== 'list' || ys.type !== 'list') {
    throw new ChartModelError('array-shape', 'Paired array mappings require two list columns.');
  }
  if (xs.value.length !== ys.value.length) {
    throw new ChartModelError('array-length', 'Paired arrays must have equal lengths; alignment is never guessed.');
  }
  const item = (value: TypedValue | undefined) => (value === undefined || value.type === 'null' ? null : value);
  xs.value.forEach((x, index) => out.push({ x: item(x), y: item(ys.value[index]), series, sourceRow: row, sourceIndex: index }));
}

/** Every mapped value of the returned rows, row by row, or a `ChartModelError`. */
export function expandChartValues(table: QueryTable, mapping: ChartMapping): ExpandedValue[] {
  const named = mapping.shape === 'point-map-array' ? [mapping.points, mapping.series] : [mapping.x, mapping.y, mapping.series];
  for (const name of named) if (name) columnIndex(table, name);
  const out: ExpandedValue[] = [];
  for (let row = 0; row < table.bound.returned; row++) {
    const series = mapping.series ? readCell(table, mapping.series, row) : undefined;
    if (mapping.shape === 'point-map-array') pointMapRow(table, mapping, row, series, out);
    else if (mapping.shape === 'paired-arrays') pairedRow(table, mapping, row, series, out);
    else out.push({ x: readCell(table, mapping.x, row), y: readCell(table, mapping.y, row), series, sourceRow: row });
  }
  return out;
}
