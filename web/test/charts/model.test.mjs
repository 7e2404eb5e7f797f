import assert from 'node:assert/strict';
import { test } from 'node:test';

import { analyzeQueryResult, buildChart } from '../../build/node/charts/model.js';
import { expandChartValues } from '../../build/node/charts/arrays.js';
import { MAX_CHART_POINTS } from '../../build/node/charts/types.js';
import { countsByType, date, int, list, map, num, queryTable, str } from './tables.mjs';

const rows = (kind, x, y, series) => ({ kind, shape: 'rows', x, y, ...(series ? { series } : {}) });
const monthly = (confirmedMonthly = true, scale = 1) => ({ transform: { kind: 'monthly-average-calendar-day-rate', confirmedMonthly, scale } });
const day = (text) => Date.parse(`${text}T00:00:00Z`);

test('suggestions follow the column profiles in their fixed order', () => {
  const twoNumbers = queryTable(['x', 'y', 'name'], [[int(1), num(2.5), str('a')], [int(2), num(3.5), str('b')]]);
  const pointMaps = queryTable(
    ['series', 'points'],
    [[str('s'), list(map(['time', date('2024-01-01')], ['value', int(1)]), map(['time', date('2024-02-01')], ['value', int(2)]))]],
  );
  const cases = [
    {
      name: 'date, count and type: a time series by type, then bars',
      table: countsByType,
      expected: [
        ['line', rows('line', 'date', 'count', 'type'), 'A complete date column and numeric value support a time series.'],
        ['bar', rows('bar', 'type', 'count'), 'A category and numeric value support bars.'],
      ],
    },
    {
      name: 'two numeric columns: an ordered line, a scatter and bars',
      table: twoNumbers,
      expected: [
        ['line', rows('line', 'x', 'y', 'name'), 'Distinct numeric x values and a numeric value support an ordered line.'],
        ['scatter', rows('scatter', 'x', 'y', 'name'), 'Two numeric columns support a scatter plot.'],
        ['bar', rows('bar', 'name', 'x'), 'A category and numeric value support bars.'],
      ],
    },
    {
      name: 'a list of date/value maps: a point-map time series',
      table: pointMaps,
      expected: [
        ['line', { kind: 'line', shape: 'point-map-array', x: 'time', y: 'value', points: 'points', series: 'series' },
          'A complete list of consistently shaped date/value points supports a time series.'],
      ],
    },
    { name: 'a truncated table: none', table: queryTable(countsByType.columns, [[date('2024-01-01'), int(3), str('a')]], { total: 9, truncated: true }), expected: [] },
    { name: 'a repeated date: the time series does not build and is left out', table: queryTable(['date', 'count'], [[date('2024-01-01'), int(1)], [date('2024-01-01'), int(2)]]), expected: [] },
  ];
  for (const { name, table, expected } of cases) {
    const analysis = analyzeQueryResult(table);
    assert.deepEqual(analysis.suggestions.map((s) => [s.kind, s.mapping, s.reason]), expected, name);
    assert.equal(analysis.rows, table.bound.returned, name);
    assert.equal(analysis.truncated, table.bound.truncated, name);
  }
});

test('column profiles count and type every cell', () => {
  const table = queryTable(['v'], [[int(1)], [null], [{ state: 'truncated', preview: 'x', reason: 'long' }], [{ state: 'unavailable', reason: 'gone' }], [num(2)]]);
  const [profile] = analyzeQueryResult(table).columns;
  assert.deepEqual(profile, { name: 'v', present: 2, missing: 2, truncated: 1, types: ['float64', 'int64'], numeric: true, strictDates: false, list: false });
  const empty = analyzeQueryResult(queryTable(['e'], [[null]])).columns[0];
  assert.deepEqual([empty.numeric, empty.strictDates, empty.list], [false, false, false]);
});

test('a build fails with the code and text of each refusal', () => {
  const unsafe = queryTable(['x', 'y'], [[int(1), int('9007199254740993')]]);
  const cases = [
    ['truncated', queryTable(['x', 'y'], [[int(1), int(2)]], { total: 40, truncated: true }), rows('line', 'x', 'y'), {}, 'truncated-result', 'Query returned 1 of 40 rows; narrow or aggregate it before charting.'],
    ['unsafe integer y', unsafe, rows('line', 'x', 'y'), {}, 'unsafe-number', 'Integer 9007199254740993 cannot be represented safely in a chart.'],
    ['unsafe integer x', unsafe, rows('scatter', 'y', 'x'), {}, 'unsafe-number', 'Integer 9007199254740993 cannot be represented safely in a chart.'],
    ['unknown column', countsByType, rows('line', 'date', 'nope'), {}, 'unknown-column', 'Query result has no “nope” column.'],
    ['duplicate x', queryTable(['x', 'y'], [[int(1), int(2)], [int(1), int(3)]]), rows('line', 'x', 'y'), {}, 'duplicate-x', 'Series “Series” contains duplicate x values; aggregate or add a series mapping.'],
    ['missing x', queryTable(['x', 'y'], [[null, int(2)]]), rows('line', 'x', 'y'), {}, 'missing-x', 'Every chart point needs an x value.'],
    ['point x', queryTable(['x', 'y'], [[{ type: 'point', value: { lat: 1, lon: 2 } }, int(2)]]), rows('line', 'x', 'y'), {}, 'invalid-x', 'Values of type point cannot be used on this axis.'],
    ['string y', queryTable(['x', 'y'], [[int(1), str('2')]]), rows('line', 'x', 'y'), {}, 'invalid-y', 'The chosen y column must contain only numeric values or gaps.'],
    ['mixed x', queryTable(['x', 'y'], [[int(1), int(2)], [str('a'), int(3)]]), rows('scatter', 'x', 'y'), {}, 'mixed-x', 'The chosen x column mixes incompatible value types.'],
    ['infinite y', queryTable(['x', 'y'], [[int(1), num(Infinity)]]), rows('line', 'x', 'y'), {}, 'unsafe-number', 'Chart values must be finite numbers.'],
    ['truncated cell', queryTable(['x', 'y'], [[int(1), { state: 'truncated', preview: '', reason: 'r' }]]), rows('line', 'x', 'y'), {}, 'truncated-cell', 'Column “y” is truncated; return complete rows with UNWIND.'],
    ['unavailable cell', queryTable(['x', 'y'], [[int(1), { state: 'unavailable', reason: 'too deep' }]]), rows('line', 'x', 'y'), {}, 'unavailable-cell', 'Column “y” is unavailable: too deep'],
    ['21 series', queryTable(['x', 'y', 's'], Array.from({ length: 21 }, (_, i) => [int(i), int(i), int(i)])), rows('scatter', 'x', 'y', 's'), {}, 'series-bound', 'Charts support at most 20 series.'],
    ['101 bar categories', queryTable(['x', 'y'], Array.from({ length: 101 }, (_, i) => [str(`c${i}`), int(i)])), rows('bar', 'x', 'y'), {}, 'category-bound', 'Bar charts support at most 100 categories.'],
    ['5001 points', queryTable(['x', 'y'], Array.from({ length: MAX_CHART_POINTS + 1 }, (_, i) => [int(i), int(i)])), rows('scatter', 'x', 'y'), {}, 'point-bound', 'Chart expands to 5001 points; the limit is 5000.'],
    ['unconfirmed monthly', queryTable(['m', 'v'], [[date('2024-01-01'), int(31)]]), rows('line', 'm', 'v'), monthly(false), 'monthly-confirmation', 'Confirm that each value is a monthly total before converting it to a daily rate.'],
    ['infinite scale', queryTable(['m', 'v'], [[date('2024-01-01'), int(31)]]), rows('line', 'm', 'v'), monthly(true, NaN), 'invalid-scale', 'Monthly conversion scale must be finite.'],
    ['mid-month value', queryTable(['m', 'v'], [[date('2024-01-15'), int(31)]]), rows('line', 'm', 'v'), monthly(), 'invalid-month', 'Monthly conversion requires calendar month timestamps on day 1.'],
    ['monthly numbers', queryTable(['m', 'v'], [[int(1), int(31)]]), rows('line', 'm', 'v'), monthly(), 'monthly-x', 'Monthly conversion requires strict calendar dates on the x axis.'],
    ['two values in one month', queryTable(['m', 'v'], [[str('2024-01-01'), int(1)], [date('2024-01-01'), int(2)]]), rows('scatter', 'm', 'v'), monthly(), 'duplicate-month', 'Series “Series” has more than one observation for 2024-01.'],
    ['calendar gaps past the limit', queryTable(['m', 'v'], [[date('1000-01-01'), int(1)], [date('1500-01-01'), int(2)]]), rows('line', 'm', 'v'), monthly(), 'point-bound', 'Calendar expansion exceeds the 5000-point limit.'],
  ];
  for (const [name, table, mapping, options, code, message] of cases) {
    assert.throws(() => buildChart(table, mapping, options), (error) => error.code === code && error.message === message, name);
  }
});

test('array shapes read one point per item and never guess alignment', () => {
  const pointRow = (items) => queryTable(['s', 'p'], [[str('one'), items]]);
  const cases = [
    ['no list column', pointRow(list()), { kind: 'line', shape: 'point-map-array', x: 't', y: 'v' }, 'array-column', 'Point-map arrays require a containing list column.'],
    ['not a list', pointRow(int(1)), { kind: 'line', shape: 'point-map-array', x: 't', y: 'v', points: 'p' }, 'array-shape', 'Column “p” is not a list.'],
    ['not a map', pointRow(list(int(1))), { kind: 'line', shape: 'point-map-array', x: 't', y: 'v', points: 'p' }, 'array-shape', 'Point 1 at row 1 is not a map.'],
    ['no key', pointRow(list(map(['t', int(1)]))), { kind: 'line', shape: 'point-map-array', x: 't', y: 'v', points: 'p' }, 'array-key', 'Point 1 has no “v” value.'],
    ['paired scalars', queryTable(['a', 'b'], [[int(1), list()]]), { kind: 'line', shape: 'paired-arrays', x: 'a', y: 'b' }, 'array-shape', 'Paired array mappings require two list columns.'],
    ['unequal pairs', queryTable(['a', 'b'], [[list(int(1)), list()]]), { kind: 'line', shape: 'paired-arrays', x: 'a', y: 'b' }, 'array-length', 'Paired arrays must have equal lengths; alignment is never guessed.'],
  ];
  for (const [name, table, mapping, code, message] of cases) {
    assert.throws(() => expandChartValues(table, mapping), (error) => error.code === code && error.message === message, name);
  }
  const paired = queryTable(['a', 'b'], [[list(int(1), int(2)), list(num(0.5), { type: 'null' })]]);
  const model = buildChart(paired, { kind: 'line', shape: 'paired-arrays', x: 'a', y: 'b' });
  assert.deepEqual(model.series[0].points, [
    { x: 1, y: 0.5, sourceRow: 0, sourceIndex: 0 },
    { x: 2, y: null, sourceRow: 0, sourceIndex: 1 },
  ]);
  assert.equal(model.coverage.missingY, 1);
});

test('what a build accepts', () => {
  const repeated = queryTable(['x', 'y'], [[int(1), int(2)], [int(1), int(3)]]);
  const scatter = buildChart(repeated, rows('scatter', 'x', 'y'));
  assert.deepEqual(scatter.series[0].points.map((p) => [p.x, p.y, p.sourceRow]), [[1, 2, 0], [1, 3, 1]]);

  const invalidDay = buildChart(queryTable(['d', 'y'], [[str('2024-02-30'), int(1)], [str('2024-13-01'), int(2)]]), rows('line', 'd', 'y'));
  assert.equal(invalidDay.xKind, 'category', '"2024-02-30" names no calendar day');
  assert.deepEqual(invalidDay.xLabels, ['2024-02-30', '2024-13-01']);
  const leapDay = buildChart(queryTable(['d', 'y'], [[str('2024-02-29'), int(2)]]), rows('line', 'd', 'y'));
  assert.deepEqual([leapDay.xKind, leapDay.series[0].points[0].x], ['date', day('2024-02-29')]);
  assert.throws(() => buildChart(queryTable(['d', 'y'], [[str('2024-02-30'), int(1)], [str('2024-02-29'), int(2)]]), rows('line', 'd', 'y')), /mixes incompatible/);

  const categories = buildChart(queryTable(['c', 'y'], [[str('1'), int(1)], [{ type: 'unique-id', value: '1' }, int(2)], [str('1'), int(3)]]), rows('scatter', 'c', 'y'));
  assert.deepEqual(categories.xLabels, ['1', '1'], 'the string "1" and the unique id 1 are two categories');
  assert.deepEqual(categories.series[0].points.map((p) => p.x), [0, 1, 0]);

  const bySeries = buildChart(queryTable(['x', 'y', 's'], [[int(1), int(1), null], [int(2), int(2), str('b')]]), rows('line', 'x', 'y', 's'));
  assert.deepEqual(bySeries.series.map((s) => [s.key, s.label]), [['null', 'Null'], ['{"type":"string","value":"b"}', 'b']]);
  const single = buildChart(queryTable(['x', 'y'], [[int(1), int(1)]]), rows('line', 'x', 'y'));
  assert.deepEqual(single.series.map((s) => [s.key, s.label]), [['default', 'Series']]);

  const empty = buildChart(queryTable(['x', 'y'], []), rows('bar', 'x', 'y'), { xLabel: 'when', unit: 'kg' });
  assert.equal(empty.xKind, 'number');
  assert.equal(empty.xLabel, 'when');
  assert.equal(empty.yLabel, 'y');
  assert.equal(empty.unit, 'kg');
  assert.deepEqual(empty.provenance, { tableStamp: { generation: 'g1', revision: '7' }, resultRowsReturned: 0, resultRowsTotal: 0, resultTruncated: false });
});

test('monthly totals become calendar-day averages with a gap for each missing month', () => {
  const table = queryTable(['m', 'v'], [[date('2024-01-01'), int(62)], [date('2024-03-01'), num(31)]]);
  const model = buildChart(table, rows('line', 'm', 'v'), monthly());
  assert.deepEqual(model.series[0].points, [
    { x: day('2024-01-01'), y: 62 / 31, sourceRow: 0 },
    { x: day('2024-02-01'), y: null, sourceRow: -1 },
    { x: day('2024-03-01'), y: 31 / 31, sourceRow: 1 },
  ]);
  assert.deepEqual(model.coverage, { sourceRows: 2, expandedPoints: 2, plottedPoints: 2, missingY: 0, insertedGaps: 1, rejectedPoints: 0 });
  assert.deepEqual(model.transform, { kind: 'monthly-average-calendar-day-rate', confirmedMonthly: true, scale: 1 });
  const scaled = buildChart(queryTable(['m', 'v'], [[date('2024-02-01'), int(29)]]), rows('line', 'm', 'v'), monthly(true, 10));
  assert.equal(scaled.series[0].points[0].y, 10, 'February 2024 has 29 days');
});
