// The client's own SVG renderer of a chart model: one SVG document as text, built from the
// bounded model only, with its provenance as metadata. Every text goes through `escapeSvg`.
import type { ChartModel, ChartPoint, ChartSeries } from './types.js';
import { isoDay } from './values.js';

export interface ChartSource {
  query?: string;
  params?: unknown;
  label?: string;
}

export interface ChartRenderOptions {
  width?: number;
  height?: number;
  title?: string;
  background?: string;
  theme?: 'light' | 'dark';
  hiddenSeries?: readonly string[];
  source?: ChartSource;
}

export interface InspectedPoint {
  seriesKey: string;
  seriesLabel: string;
  x: number;
  xLabel: string;
  y: number | null;
  sourceRow: number;
  sourceIndex?: number;
}

export const CHART_PALETTE = {
  light: ['#2563eb', '#dc2626', '#059669', '#7c3aed', '#d97706', '#0891b2', '#be185d', '#4f46e5', '#65a30d', '#9333ea',
    '#ea580c', '#0f766e', '#b91c1c', '#0369a1', '#6d28d9', '#15803d', '#c2410c', '#4338ca', '#a21caf', '#047857'],
  dark: ['#60a5fa', '#fb7185', '#34d399', '#c084fc', '#fbbf24', '#22d3ee', '#f472b6', '#818cf8', '#a3e635', '#d8b4fe',
    '#fb923c', '#2dd4bf', '#f87171', '#38bdf8', '#a78bfa', '#4ade80', '#fdba74', '#a5b4fc', '#e879f9', '#6ee7b7'],
} as const;

const THEMES = {
  light: { background: '#ffffff', text: '#334155', axis: '#334155', grid: '#e2e8f0' },
  dark: { background: '#0d141b', text: '#dce6ef', axis: '#71869a', grid: '#263746' },
} as const;

const LEFT = 112;
const RIGHT_MARGIN = 30;
const BOTTOM_MARGIN = 125;
const LEGEND_ROW = 18;

const svgEscapes: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

export function escapeSvg(text: string): string {
  return text.replace(/[&<>"']/g, (char) => svgEscapes[char]!);
}

function legendColumns(width: number): number {
  return Math.max(1, Math.min(4, Math.floor((width - LEFT) / 180)));
}

function legendRows(width: number, visible: number): number {
  return Math.max(1, Math.ceil(visible / legendColumns(width)));
}

export function visibleChartSeries(model: ChartModel, hidden: readonly string[] = []): ChartSeries[] {
  return model.series.filter((series) => !hidden.includes(series.key));
}

export function chartDimensions(model: ChartModel, options: ChartRenderOptions = {}): { width: number; height: number } {
  const width = Math.max(480, Math.round(options.width ?? 960));
  const rows = legendRows(width, visibleChartSeries(model, options.hiddenSeries).length);
  const height = Math.max(58 + rows * LEGEND_ROW + 120 + BOTTOM_MARGIN, Math.round(options.height ?? 600));
  return { width, height };
}

const grouped = new Intl.NumberFormat('en-US', { maximumFractionDigits: 3 });

/** A number as the chart writes it: exponent form for very large or very small magnitudes. */
export function numberText(value: number): string {
  const magnitude = Math.abs(value);
  if (magnitude >= 1_000_000 || (magnitude > 0 && magnitude < 0.001)) return value.toExponential(2);
  return grouped.format(value);
}

export function pointXText(model: ChartModel, x: number): string {
  if (model.xKind === 'category') return model.xLabels?.[x] ?? String(x);
  if (model.xKind === 'date') return isoDay(x);
  return numberText(x);
}

export function inspectChartValues(model: ChartModel, hidden: readonly string[] = []): InspectedPoint[] {
  return visibleChartSeries(model, hidden).flatMap((series) =>
    series.points.map((point) => {
      const inspected: InspectedPoint = {
        seriesKey: series.key,
        seriesLabel: series.label,
        x: point.x,
        xLabel: pointXText(model, point.x),
        y: point.y,
        sourceRow: point.sourceRow,
      };
      if (point.sourceIndex !== undefined) inspected.sourceIndex = point.sourceIndex;
      return inspected;
    }),
  );
}

function domain(values: number[], includeZero: boolean): [number, number] {
  if (values.length === 0) return [0, 1];
  let low = Math.min(...values);
  let high = Math.max(...values);
  if (includeZero) {
    low = Math.min(low, 0);
    high = Math.max(high, 0);
  }
  if (low === high) {
    const pad = low === 0 ? 1 : Math.abs(low) * 0.05;
    low -= pad;
    high += pad;
    if (includeZero) {
      low = Math.min(low, 0);
      high = Math.max(high, 0);
    }
  }
  return [low, high];
}

function ticks([low, high]: [number, number]): number[] {
  return [0, 1, 2, 3, 4].map((step) => low + ((high - low) * step) / 4);
}

const fixed = (value: number) => value.toFixed(2);

function capitalised(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

function cut(text: string, keep: number, over: number): string {
  return text.length > over ? `${text.slice(0, keep)}…` : text;
}

function sourceLine(source: ChartSource | undefined): string {
  const text = source?.query !== undefined ? `Source query: ${source.query}` : (source?.label ?? 'Source query unavailable');
  return cut(text, 132, 135);
}

interface Frame {
  width: number;
  height: number;
  left: number;
  right: number;
  top: number;
  bottom: number;
  frameWidth: number;
}

function pointTip(model: ChartModel, series: ChartSeries, point: ChartPoint): string {
  return `${series.label}: ${pointXText(model, point.x)}, ${point.y === null ? '' : numberText(point.y)}`;
}

function tipped(tag: string, attributes: string, tip: string): string {
  return `<${tag} ${attributes}><title>${escapeSvg(tip)}</title></${tag}>`;
}

/** The marks of every visible series; colours follow each series' position in the whole model. */
function marks(model: ChartModel, visible: ChartSeries[], frame: Frame, xOf: (x: number) => number, yOf: (y: number) => number, bands: number[], palette: readonly string[]): string[] {
  const out: string[] = [];
  const band = frame.frameWidth / Math.max(1, bands.length);
  const barWidth = Math.max(1, (band * 0.8) / Math.max(1, visible.length));
  visible.forEach((series, position) => {
    const colour = palette[model.series.indexOf(series) % palette.length]!;
    const key = `data-series="${escapeSvg(series.key)}"`;
    if (model.kind === 'bar') {
      for (const point of series.points) {
        if (point.y === null) continue;
        const x = frame.left + bands.indexOf(point.x) * band + 0.1 * band + position * barWidth;
        const zero = yOf(0);
        const value = yOf(point.y);
        const top = Math.min(zero, value);
        const height = Math.max(1, Math.abs(zero - value));
        out.push(tipped('rect', `class="bar" ${key} x="${fixed(x)}" y="${fixed(top)}" width="${fixed(barWidth)}" height="${fixed(height)}" fill="${colour}"`, pointTip(model, series, point)));
      }
    } else if (model.kind === 'scatter') {
      for (const point of series.points) {
        if (point.y === null) continue;
        out.push(tipped('circle', `class="point" ${key} cx="${fixed(xOf(point.x))}" cy="${fixed(yOf(point.y))}" r="3" fill="${colour}"`, pointTip(model, series, point)));
      }
    } else {
      const ordered = [...series.points].sort((a, b) => a.x - b.x);
      let run: ChartPoint[] = [];
      const flush = () => {
        if (run.length === 1) {
          const point = run[0]!;
          out.push(tipped('circle', `class="series-single" ${key} cx="${fixed(xOf(point.x))}" cy="${fixed(yOf(point.y!))}" r="3.5" fill="${colour}"`, pointTip(model, series, point)));
        } else if (run.length > 1) {
          const d = run.map((point, index) => `${index === 0 ? 'M' : 'L'}${fixed(xOf(point.x))},${fixed(yOf(point.y!))}`).join('');
          const tip = run.map((point) => pointTip(model, series, point)).join('\n');
          out.push(tipped('path', `class="series-line" ${key} d="${d}" stroke="${colour}"`, tip));
        }
        run = [];
      };
      for (const point of ordered) {
        if (point.y === null) flush();
        else run.push(point);
      }
      flush();
    }
  });
  return out;
}

/** The most x labels an axis carries. */
export const MAX_X_LABELS = 8;
/** Roughly the width of one character of the chart's 12 px text, a little over its average. */
const LABEL_CHAR_PX = 7;

/**
 * Which of `count` bands or categories carry a label: all of them up to `max`, else every
 * stride-th from the first, so the labels spread over the whole axis instead of piling up at
 * its start.
 */
export function spreadLabelIndices(count: number, max = MAX_X_LABELS): number[] {
  const stride = count <= max ? 1 : Math.ceil(count / max);
  const indices: number[] = [];
  for (let index = 0; index < count; index += stride) indices.push(index);
  return indices;
}

/** A label cut, with an ellipsis, to what fits in `width` pixels of the axis. */
export function labelForWidth(text: string, width: number): string {
  const fits = Math.max(1, Math.floor(width / LABEL_CHAR_PX));
  return text.length > fits ? `${text.slice(0, Math.max(1, fits - 1))}…` : text;
}

function xTickTexts(model: ChartModel, frame: Frame, xDomain: [number, number], xOf: (x: number) => number, bands: number[], distinctX: number[]): string[] {
  const y = fixed(frame.bottom + 24);
  if (model.kind === 'bar') {
    // Each label under its own bar, as wide as the bands up to the next label.
    const band = frame.frameWidth / Math.max(1, bands.length);
    const shown = spreadLabelIndices(bands.length);
    const share = band * (shown.length > 1 ? (shown[1] as number) - (shown[0] as number) : bands.length);
    return shown.map((index) => {
      const text = labelForWidth(pointXText(model, bands[index] as number), share);
      return `<text x="${fixed(frame.left + (index + 0.5) * band)}" y="${y}" text-anchor="middle">${escapeSvg(text)}</text>`;
    });
  }
  const values = model.xKind === 'category' ? spreadLabelIndices(distinctX.length).map((index) => distinctX[index] as number) : ticks(xDomain);
  const share = frame.frameWidth / Math.max(1, values.length);
  return values.map((x, index) => {
    const anchor = index === 0 ? 'start' : index === values.length - 1 ? 'end' : 'middle';
    const text = model.xKind === 'category' ? labelForWidth(pointXText(model, x), share) : pointXText(model, x);
    return `<text x="${fixed(xOf(x))}" y="${y}" text-anchor="${anchor}">${escapeSvg(text)}</text>`;
  });
}

/** The text lines under the plot: transform (or none), coverage and source. */
export function chartNotes(model: ChartModel, visible: ChartSeries[], source: ChartSource | undefined): { transform: string | null; coverage: string; source: string } {
  const points = visible.flatMap((series) => series.points);
  const plotted = points.filter((point) => point.y !== null).length;
  const transform = model.transform
    ? `Transformation: monthly-average calendar-day rate; source scale ${numberText(model.transform.scale)} before division by actual month length.`
    : null;
  const coverage = `${plotted} visible plotted of ${model.coverage.plottedPoints} plotted points; ${points.length - plotted} visible missing y; ${model.coverage.rejectedPoints} rejected.`;
  return { transform, coverage, source: sourceLine(source) };
}

function provenanceJson(model: ChartModel, visible: ChartSeries[], source: ChartSource | undefined): string {
  const points = visible.flatMap((series) => series.points);
  const plotted = points.filter((point) => point.y !== null).length;
  const record = {
    query: source?.query ?? null,
    params: source?.params ?? null,
    source: source?.label ?? null,
    result: model.provenance,
    mapping: model.mapping,
    presentation: { xLabel: model.xLabel ?? null, yLabel: model.yLabel ?? null, unit: model.unit ?? null },
    coverage: model.coverage,
    transform: model.transform ?? null,
    visible: { series: visible.map((series) => series.key), plottedPoints: plotted, missingY: points.length - plotted },
  };
  return JSON.stringify(record).replace(/</g, '\\u003c');
}

export function renderChartSvg(model: ChartModel, options: ChartRenderOptions = {}): string {
  const { width, height } = chartDimensions(model, options);
  const visible = visibleChartSeries(model, options.hiddenSeries);
  const theme = THEMES[options.theme ?? 'light'];
  const palette = CHART_PALETTE[options.theme ?? 'light'];
  const title = options.title?.trim() || `${capitalised(model.kind)} chart`;
  const rows = legendRows(width, visible.length);
  const top = 58 + rows * LEGEND_ROW;
  const frame: Frame = { width, height, left: LEFT, right: width - RIGHT_MARGIN, top, bottom: height - BOTTOM_MARGIN, frameWidth: width - LEFT - RIGHT_MARGIN };
  const points = visible.flatMap((series) => series.points);
  const distinctX = [...new Set(points.map((point) => point.x))].sort((a, b) => a - b);
  const xDomain = domain(distinctX, false);
  const yDomain = domain(points.flatMap((point) => (point.y === null ? [] : [point.y])), model.kind === 'bar');
  const xOf = (x: number) => frame.left + ((x - xDomain[0]) / (xDomain[1] - xDomain[0])) * frame.frameWidth;
  const yOf = (y: number) => frame.bottom - ((y - yDomain[0]) / (yDomain[1] - yDomain[0])) * (frame.bottom - frame.top);
  const notes = chartNotes(model, visible, options.source);
  const parts: string[] = [];
  parts.push(`<path class="axis" d="M${LEFT},${fixed(top)}L${LEFT},${fixed(frame.bottom)}L${fixed(frame.right)},${fixed(frame.bottom)}" fill="none" stroke="${theme.axis}"/>`);
  for (const tick of ticks(yDomain)) {
    const y = fixed(yOf(tick));
    parts.push(`<line class="grid" x1="${LEFT}" y1="${y}" x2="${fixed(frame.right)}" y2="${y}" stroke="${theme.grid}"/>`);
    parts.push(`<text x="${LEFT - 10}" y="${fixed(yOf(tick) + 4)}" text-anchor="end">${escapeSvg(numberText(tick))}</text>`);
  }
  parts.push(...xTickTexts(model, frame, xDomain, xOf, distinctX, distinctX));
  parts.push(...marks(model, visible, frame, xOf, yOf, distinctX, palette));
  const middleY = fixed((frame.top + frame.bottom) / 2);
  const yLabel = `${model.yLabel || 'y'}${model.unit ? ` (${model.unit})` : ''}`;
  parts.push(`<text class="axis-label" x="${fixed(LEFT + frame.frameWidth / 2)}" y="${fixed(frame.bottom + 48)}" text-anchor="middle">${escapeSvg(model.xLabel || 'x')}</text>`);
  parts.push(`<text class="axis-label" transform="translate(22 ${middleY}) rotate(-90)" text-anchor="middle">${escapeSvg(yLabel)}</text>`);
  const columns = legendColumns(width);
  const columnWidth = frame.frameWidth / columns;
  visible.forEach((series, index) => {
    const x = fixed(LEFT + (index % columns) * columnWidth);
    const y = fixed(48 + Math.floor(index / columns) * LEGEND_ROW);
    const colour = palette[model.series.indexOf(series) % palette.length]!;
    parts.push(`<g class="legend-entry" transform="translate(${x} ${y})"><rect width="12" height="12" fill="${colour}"/><text x="18" y="11">${escapeSvg(cut(series.label, 23, 24))}</text></g>`);
  });
  if (notes.transform) parts.push(`<text class="chart-note" x="16" y="${height - 48}">${escapeSvg(notes.transform)}</text>`);
  parts.push(`<text class="chart-note" x="16" y="${height - 30}">${escapeSvg(notes.coverage)}</text>`);
  parts.push(`<text class="chart-note" x="16" y="${height - 12}">${escapeSvg(notes.source)}</text>`);
  const description = [`${capitalised(model.kind)} chart.`, notes.coverage, notes.transform, notes.source].filter((part) => part).join(' ');
  const style = [
    `text{font:12px system-ui,sans-serif;fill:${theme.text}}`,
    '.series-line{fill:none;stroke-width:2;stroke-linejoin:round;stroke-linecap:round}',
    '.axis-label{font-size:13px;font-weight:600}',
    '.chart-title{font-size:19px;font-weight:700}',
  ].join('');
  return [
    `<svg xmlns="http://www.w3.org/2000/svg" role="img" aria-labelledby="chart-title chart-desc" viewBox="0 0 ${width} ${height}" width="${width}" height="${height}">`,
    `<title id="chart-title">${escapeSvg(title)}</title>`,
    `<desc id="chart-desc">${escapeSvg(description)}</desc>`,
    `<metadata>${escapeSvg(provenanceJson(model, visible, options.source))}</metadata>`,
    `<style>${style}</style>`,
    `<rect class="chart-background" width="${width}" height="${height}" fill="${escapeSvg(options.background ?? theme.background)}"/>`,
    `<text class="chart-title" x="${LEFT}" y="28">${escapeSvg(title)}</text>`,
    ...parts,
    '</svg>',
  ].join('\n');
}
