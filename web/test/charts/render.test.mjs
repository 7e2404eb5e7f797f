import assert from 'node:assert/strict';
import { test } from 'node:test';

import { safeChartFilename } from '../../build/node/charts/export.js';
import { buildChart } from '../../build/node/charts/model.js';
import { captureQueryProvenance } from '../../build/node/charts/provenance.js';
import {
  chartDimensions, escapeSvg, inspectChartValues, labelForWidth, numberText, renderChartSvg, spreadLabelIndices, visibleChartSeries,
} from '../../build/node/charts/render.js';
import { countsByType, date, int, num, queryTable, str } from './tables.mjs';

const rows = (kind, x, y, series) => ({ kind, shape: 'rows', x, y, ...(series ? { series } : {}) });
const attributes = (svg, tag, cls) =>
  [...svg.matchAll(new RegExp(`<${tag} class="${cls}"([^>]*)>`, 'g'))].map((m) => Object.fromEntries([...m[1].matchAll(/ ([a-z-]+)="([^"]*)"/g)].map((a) => [a[1], a[2]])));

test('escapeSvg replaces the five markup characters', () => {
  assert.equal(escapeSvg(`a&b<c>d"e'f`), 'a&amp;b&lt;c&gt;d&quot;e&#39;f');
});

test('number text switches to exponent form at the ends of the range', () => {
  const cases = [[1234567, '1.23e+6'], [0.0001234, '1.23e-4'], [1234.5678, '1,234.568'], [0, '0'], [-2.5, '-2.5'], [999999, '999,999']];
  for (const [value, expected] of cases) assert.equal(numberText(value), expected, String(value));
});

test('sizes follow the legend rows and the requested size', () => {
  const many = buildChart(queryTable(['x', 'y', 's'], Array.from({ length: 9 }, (_, i) => [int(i), int(i), int(i)])), rows('scatter', 'x', 'y', 's'));
  const cases = [
    [{}, { width: 960, height: 600 }],
    [{ width: 100, height: 10 }, { width: 480, height: 58 + 5 * 18 + 120 + 125 }],
    [{ width: 1200.4, height: 700.6 }, { width: 1200, height: 701 }],
    [{ width: 480, height: 10, hiddenSeries: many.series.slice(1).map((s) => s.key) }, { width: 480, height: 58 + 18 + 245 }],
  ];
  for (const [options, expected] of cases) assert.deepEqual(chartDimensions(many, options), expected, JSON.stringify(options));
});

test('two bar series draw side by side at band × 0.4; hiding one keeps the colours', () => {
  const table = queryTable(['c', 'y', 's'], [[str('a'), int(1), str('p')], [str('a'), int(2), str('q')], [str('b'), int(3), str('p')], [str('b'), int(4), str('q')]]);
  const model = buildChart(table, rows('bar', 'c', 'y', 's'));
  const svg = renderChartSvg(model);
  const band = (960 - 142) / 2;
  const bars = attributes(svg, 'rect', 'bar');
  assert.equal(bars.length, 4);
  for (const bar of bars) assert.equal(bar.width, (band * 0.4).toFixed(2));
  assert.deepEqual(bars.map((b) => b.x), [112 + 0.1 * band, 112 + band + 0.1 * band, 112 + 0.1 * band + band * 0.4, 112 + band + 0.1 * band + band * 0.4].map((x) => x.toFixed(2)));
  assert.deepEqual(bars.map((b) => b.fill), ['#2563eb', '#2563eb', '#dc2626', '#dc2626']);
  const hidden = attributes(renderChartSvg(model, { hiddenSeries: [model.series[0].key] }), 'rect', 'bar');
  assert.deepEqual(hidden.map((b) => [b.fill, b.width, b.x]), [
    ['#dc2626', (band * 0.8).toFixed(2), (112 + 0.1 * band).toFixed(2)],
    ['#dc2626', (band * 0.8).toFixed(2), (112 + band + 0.1 * band).toFixed(2)],
  ]);
});

test('a line splits at gaps; a run of one point is a circle', () => {
  const table = queryTable(['x', 'y'], [[int(1), int(1)], [int(2), int(2)], [int(3), null], [int(4), int(4)]]);
  const svg = renderChartSvg(buildChart(table, rows('line', 'x', 'y')), { theme: 'dark' });
  const lines = attributes(svg, 'path', 'series-line');
  const singles = attributes(svg, 'circle', 'series-single');
  assert.equal(lines.length, 1);
  assert.match(lines[0].d, /^M112\.00,[0-9.]+L384\.67,[0-9.]+$/);
  assert.equal(lines[0].stroke, '#60a5fa');
  assert.deepEqual(singles.map((c) => [c.cx, c.r, c['data-series']]), [['930.00', '3.5', 'default']]);
  assert.match(svg, /<title>Series: 4, 4<\/title>/);
  assert.match(svg, /fill="#0d141b"/);
});

test('the document: title, description, provenance metadata and every text escaped', () => {
  const table = queryTable(['when', 'v', 'kind'], [[date('2024-01-01'), num(2), str('<b>&"\'')], [date('2024-01-02'), num(3), str('<b>&"\'')]]);
  const model = buildChart(table, rows('line', 'when', 'v', 'kind'), { unit: 'm<s' });
  const provenance = captureQueryProvenance('r-1', 'MATCH (n) WHERE n.a < $p RETURN n', { p: '</metadata>' }, 0);
  const svg = renderChartSvg(model, { source: { query: provenance.query, params: provenance.params, label: 'request r-1' } });
  assert.match(svg, /^<svg xmlns="http:\/\/www\.w3\.org\/2000\/svg" role="img" aria-labelledby="chart-title chart-desc" viewBox="0 0 960 600" width="960" height="600">/);
  assert.match(svg, /<title id="chart-title">Line chart<\/title>/);
  assert.match(svg, /<text class="chart-title" x="112" y="28">Line chart<\/text>/);
  assert.match(svg, /<desc id="chart-desc">Line chart\. 2 visible plotted of 2 plotted points; 0 visible missing y; 0 rejected\. Source query: MATCH \(n\) WHERE n\.a &lt; \$p RETURN n<\/desc>/);
  assert.match(svg, />&lt;b&gt;&amp;&quot;&#39;<\/text>/, 'the legend label is escaped');
  assert.match(svg, />v \(m&lt;s\)<\/text>/);
  assert.match(svg, />2024-01-01<\/text>/);
  const metadata = /<metadata>(.*)<\/metadata>/.exec(svg)[1];
  assert.doesNotMatch(metadata, /<|&lt;/, 'no "<" survives in the metadata, raw or escaped');
  const json = metadata.replace(/&quot;/g, '"').replace(/&#39;/g, "'").replace(/&gt;/g, '>').replace(/&amp;/g, '&');
  assert.ok(json.includes('\\u003c/metadata>'));
  const record = JSON.parse(json);
  assert.deepEqual(Object.keys(record), ['query', 'params', 'source', 'result', 'mapping', 'presentation', 'coverage', 'transform', 'visible']);
  assert.deepEqual(record.params, { p: '</metadata>' });
  assert.equal(record.query, 'MATCH (n) WHERE n.a < $p RETURN n');
  assert.deepEqual(record.presentation, { xLabel: 'when', yLabel: 'v', unit: 'm<s' });
  assert.equal(record.transform, null);
  assert.deepEqual(record.visible, { series: [model.series[0].key], plottedPoints: 2, missingY: 0 });
});

test('the lines under the plot: transform, coverage and source', () => {
  const monthly = { transform: { kind: 'monthly-average-calendar-day-rate', confirmedMonthly: true, scale: 1000 } };
  const model = buildChart(queryTable(['m', 'v'], [[date('2024-01-01'), int(31)], [date('2024-03-01'), int(31)]]), rows('line', 'm', 'v'), monthly);
  const long = 'x'.repeat(140);
  const cases = [
    [{}, 'Source query unavailable'],
    [{ source: { label: 'Source query unavailable (external result)' } }, 'Source query unavailable (external result)'],
    [{ source: { query: long } }, `Source query: ${long}`.slice(0, 132) + '…'],
    [{ source: { query: 'x'.repeat(121) } }, `Source query: ${'x'.repeat(121)}`],
  ];
  for (const [options, source] of cases) {
    const svg = renderChartSvg(model, options);
    assert.ok(svg.includes(`y="552">Transformation: monthly-average calendar-day rate; source scale 1,000 before division by actual month length.</text>`));
    assert.ok(svg.includes('y="570">2 visible plotted of 2 plotted points; 1 visible missing y; 0 rejected.</text>'));
    assert.ok(svg.includes(`y="588">${source}</text>`), source);
  }
});

test('inspected values follow the visible series', () => {
  const values = Array.from({ length: 23 }, (_, i) => [int(i), num(i / 2)]);
  const model = buildChart(queryTable(['x', 'y'], values), rows('line', 'x', 'y'));
  assert.equal(inspectChartValues(model).length, 23);
  assert.deepEqual(inspectChartValues(model)[3], { seriesKey: 'default', seriesLabel: 'Series', x: 3, xLabel: '3', y: 1.5, sourceRow: 3 });
  assert.deepEqual(inspectChartValues(model, ['default']), []);
  assert.deepEqual(visibleChartSeries(model, ['default']), []);
  const byType = buildChart(countsByType, rows('line', 'date', 'count', 'type'));
  assert.deepEqual(inspectChartValues(byType, [byType.series[0].key]).map((p) => p.seriesLabel), ['b', 'c']);
});

test('at most 8 x labels spread over the axis, each under its own bar and cut to its share', () => {
  assert.deepEqual(spreadLabelIndices(5), [0, 1, 2, 3, 4]);
  assert.deepEqual(spreadLabelIndices(8), [0, 1, 2, 3, 4, 5, 6, 7]);
  assert.deepEqual(spreadLabelIndices(9), [0, 2, 4, 6, 8]);
  assert.deepEqual(spreadLabelIndices(52), [0, 7, 14, 21, 28, 35, 42, 49]);
  assert.deepEqual(spreadLabelIndices(0), []);
  assert.equal(labelForWidth('libs', 100), 'libs');
  assert.equal(labelForWidth('libdevel-and-more', 70), 'libdevel-…');
  assert.equal(labelForWidth('abc', 3), 'a…');

  const sections = Array.from({ length: 52 }, (_, i) => [str(`section-${String(i).padStart(2, '0')}-libdevel`), int(i + 1)]);
  const model = buildChart(queryTable(['section', 'packages'], sections), rows('bar', 'section', 'packages'));
  const svg = renderChartSvg(model, { width: 960 });
  const labels = [...svg.matchAll(/<text x="([\d.]+)" y="[\d.]+" text-anchor="middle">([^<]*)<\/text>/g)].map((m) => ({ x: Number(m[1]), text: m[2] }));
  const bars = [...svg.matchAll(/<rect class="bar" [^>]*x="([\d.]+)" y="[\d.]+" width="([\d.]+)"/g)].map((m) => ({ left: Number(m[1]), right: Number(m[1]) + Number(m[2]) }));
  assert.equal(bars.length, 52);
  assert.equal(labels.length, 8);
  const share = (818 / 52) * 7;
  for (const [n, label] of labels.entries()) {
    const bar = bars[7 * n];
    assert.ok(label.x > bar.left && label.x < bar.right, `label ${label.text} at ${label.x} under bar ${7 * n} (${bar.left}–${bar.right})`);
    assert.ok(label.text.length * 7 <= share, `label ${label.text} fits its ${share} px`);
    assert.ok(label.text.startsWith(`section-${String(7 * n).padStart(2, '0')}`.slice(0, label.text.length - 1)), label.text);
  }
});

test('file names come from the title', () => {
  const cases = [[undefined, 'svg', 'query-chart.svg'], ['Prod / Test: 2024', 'png', 'prod-test-2024.png'], ['  ---  ', 'svg', 'query-chart.svg'],
    ['Ｃａｆé №1', 'png', 'cafe-no1.png'], ['a'.repeat(90), 'svg', `${'a'.repeat(80)}.svg`]];
  for (const [title, extension, expected] of cases) assert.equal(safeChartFilename(title, extension), expected, String(title));
});

test('provenance copies its parameters', () => {
  const params = { p: [1, 2] };
  const provenance = captureQueryProvenance('r', 'RETURN 1', params, 5);
  params.p.push(3);
  assert.deepEqual(provenance, { requestId: 'r', query: 'RETURN 1', params: { p: [1, 2] }, requestedAtMs: 5 });
  assert.ok(Math.abs(captureQueryProvenance('r', 'q', undefined).requestedAtMs - Date.now()) < 60_000);
});
