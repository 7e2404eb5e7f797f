// The chart panel of the query results: a Table/Chart switch, the chart setup form with its
// suggestions, the picture (the client's own SVG), series toggles, SVG and PNG downloads and the
// plotted values. A chart belongs to one table: every new result resets the panel, and a plan, a
// result shown in the graph or a query error clears it.
import { button, element, field, option, setNote } from '../shell/dom.js';
import type { QueryTable } from '../wire/query-table.js';
import { downloadChartPng, downloadChartSvg } from './export.js';
import { analyzeQueryResult, buildChart } from './model.js';
import type { QueryProvenance } from './provenance.js';
import { inspectChartValues, renderChartSvg, type ChartRenderOptions } from './render.js';
import type { ChartBuildOptions, ChartKind, ChartMapping, ChartModel, ChartShape } from './types.js';

const VALUES_PAGE = 100;
const SETUP_LINE = 'Suggestions come from every returned typed cell. Confirm or change the mapping; the source table stays available.';
const LIFETIME_LINE = 'Chart settings live only until another query result replaces them.';

function textInput(placeholder: string, testId: string): HTMLInputElement {
  const input = element('input', 'trnv-input', undefined, testId);
  input.type = 'text';
  input.placeholder = placeholder;
  return input;
}

function checkbox(caption: string, testId: string): { label: HTMLLabelElement; box: HTMLInputElement } {
  const box = element('input', 'trnv-checkbox', undefined, testId);
  box.type = 'checkbox';
  const label = element('label');
  label.append(box, caption);
  return { label, box };
}

function select(testId: string, entries: [string, string][] = []): HTMLSelectElement {
  const node = element('select', 'trnv-select', undefined, testId);
  for (const [text, value] of entries) node.append(option(text, value));
  return node;
}

/** The shortest decimal text that reads back as the same number. */
function exactText(value: number): string {
  return String(value);
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export class QueryChartPanel {
  readonly root = element('section', 'trnv-chart-panel', undefined, 'chart-panel');
  private readonly tableTab = button('Table', 'chart-tab-table', true);
  private readonly chartTab = button('Chart', 'chart-tab-chart', true);
  private readonly visualize = button('Visualize result', 'chart-visualize', true);
  private readonly source = element('details', undefined, undefined, 'chart-source');
  private readonly sourceText = element('pre', 'trnv-hint', undefined, 'chart-source-text');
  private readonly setup = element('div', 'trnv-chart-setup', undefined, 'chart-setup');
  private readonly suggestions = element('div', 'trnv-chart-suggestions', undefined, 'chart-suggestions');
  private readonly kind = select('chart-kind', [['Line', 'line'], ['Bar', 'bar'], ['Scatter', 'scatter']]);
  private readonly shape = select('chart-shape', [['Scalar rows', 'rows'], ['Point-map array', 'point-map-array'], ['Paired arrays', 'paired-arrays']]);
  private readonly xColumn = select('chart-x');
  private readonly yColumn = select('chart-y');
  private readonly seriesColumn = select('chart-series');
  private readonly arrayColumn = select('chart-array');
  private readonly xKey = textInput('time', 'chart-x-key');
  private readonly yKey = textInput('value', 'chart-y-key');
  private readonly title = textInput('Chart title', 'chart-title');
  private readonly xLabel = textInput('x axis', 'chart-x-label');
  private readonly yLabel = textInput('y axis', 'chart-y-label');
  private readonly unit = textInput('unit', 'chart-unit');
  private readonly monthly = checkbox(' monthly total → calendar-day average', 'chart-monthly');
  private readonly confirmed = checkbox(' I confirm each source value is one calendar-month total', 'chart-monthly-confirm');
  private readonly scale = element('input', 'trnv-input', undefined, 'chart-scale');
  private readonly build = button('Build chart', 'chart-build', true);
  private readonly status = element('p', 'trnv-hint', undefined, 'chart-status');
  private readonly toggles = element('div', 'trnv-chart-series', undefined, 'chart-toggles');
  private readonly picture = element('div', 'trnv-chart-picture', undefined, 'chart-picture');
  private readonly values = element('details', 'trnv-chart-values', undefined, 'chart-values');
  private readonly pointFields: HTMLElement[];
  private readonly columnFields: HTMLElement[];

  private table: QueryTable | null = null;
  private provenance: QueryProvenance | null = null;
  private model: ChartModel | null = null;
  private hidden: string[] = [];
  private chartTitle: string | undefined;
  private chartView = false;
  private valuesPage = 0;

  constructor(private readonly viewChanged: () => void) {
    this.scale.type = 'number';
    this.scale.step = 'any';
    this.scale.value = '1';
    this.status.setAttribute('role', 'status');
    this.status.setAttribute('aria-live', 'polite');
    const tabs = element('div', 'trnv-destination-tabs');
    tabs.setAttribute('role', 'tablist');
    for (const tab of [this.tableTab, this.chartTab]) tab.setAttribute('role', 'tab');
    tabs.append(this.tableTab, this.chartTab, this.visualize);
    const summary = element('summary', undefined, 'Chart source and lifetime');
    this.source.append(summary, this.sourceText);
    const pointFields = [field('array column', this.arrayColumn), field('point x key', this.xKey), field('point y key', this.yKey)];
    const columnFields = [field('x column', this.xColumn), field('y column', this.yColumn)];
    this.pointFields = pointFields;
    this.columnFields = columnFields;
    const mappingFields = element('div', 'trnv-chart-fields');
    mappingFields.append(field('chart', this.kind), field('source shape', this.shape), ...columnFields, field('series / group', this.seriesColumn), ...pointFields);
    const labelFields = element('div', 'trnv-chart-fields');
    labelFields.append(field('title', this.title), field('x label', this.xLabel), field('y label', this.yLabel), field('unit', this.unit));
    const transform = element('div', 'trnv-chart-transform');
    transform.append(this.monthly.label, this.confirmed.label, field('scale before division', this.scale));
    this.setup.append(element('p', 'trnv-hint', SETUP_LINE), this.suggestions, mappingFields, labelFields, transform, this.build);
    this.root.append(tabs, this.source, this.setup, this.status, this.toggles, this.picture, this.values);
    this.tableTab.addEventListener('click', () => this.showView(false));
    this.chartTab.addEventListener('click', () => this.showView(true));
    this.visualize.addEventListener('click', () => {
      this.setup.hidden = false;
    });
    this.shape.addEventListener('change', () => this.showShapeFields());
    this.build.addEventListener('click', () => this.buildFromForm());
    this.values.addEventListener('toggle', () => {
      if (this.values.open) this.paintValues();
    });
    this.clear();
  }

  /** Whether the chart, not the table, is on screen. */
  showingChart(): boolean {
    return this.chartView && this.model !== null;
  }

  /** Forgets the table and the chart: for a plan, a result shown in the graph or an error. */
  clear(): void {
    this.reset();
    this.table = null;
    this.provenance = null;
    this.root.hidden = true;
    this.viewChanged();
  }

  setResult(table: QueryTable, provenance: QueryProvenance | null = null): void {
    this.reset();
    this.root.hidden = false;
    this.table = table;
    this.provenance = provenance;
    this.sourceText.textContent = provenance
      ? [provenance.query, '', `parameters: ${JSON.stringify(provenance.params, null, 2)}`, `request: ${provenance.requestId}`,
        `requested: ${new Date(provenance.requestedAtMs).toISOString()}`, LIFETIME_LINE].join('\n')
      : ['Source query unavailable: this result was not requested by this browser tab.', LIFETIME_LINE].join('\n');
    try {
      const analysis = analyzeQueryResult(table);
      const names = table.columns.map((name): [string, string] => [name, name]);
      for (const picker of [this.xColumn, this.yColumn, this.arrayColumn]) picker.replaceChildren(...names.map(([text, value]) => option(text, value)));
      this.seriesColumn.replaceChildren(option('One series', ''), ...names.map(([text, value]) => option(text, value)));
      const first = analysis.suggestions[0];
      if (first) this.applyMapping(first.mapping);
      const count = analysis.suggestions.length;
      if (count === 0) {
        this.suggestions.replaceChildren(element('p', 'trnv-hint', 'No automatic chart suggestion fits this result. Choose a mapping, or return complete date/category and numeric values.'));
      } else {
        const heading = `${count} compatible visualization${count === 1 ? '' : 's'} suggested:`;
        const buttons = analysis.suggestions.map((suggestion, index) => {
          const node = button(`${suggestion.kind}: ${suggestion.reason}`, `chart-suggestion-${index}`, true);
          node.classList.add('trnv-chart-suggestion');
          node.addEventListener('click', () => this.applyMapping(suggestion.mapping));
          return node;
        });
        this.suggestions.replaceChildren(element('p', 'trnv-hint', heading), ...buttons);
      }
      if (table.bound.truncated) {
        setNote(this.status, `Visualization refused: this result contains ${table.bound.returned} of ${table.bound.total} rows. Narrow or aggregate the query.`, 'warn');
      } else {
        setNote(this.status, `${table.bound.returned} complete source rows profiled. Chart settings live only until another result replaces this one.`);
      }
    } catch (error) {
      setNote(this.status, errorText(error), 'error');
    }
    this.paintTabs();
    this.viewChanged();
  }

  private reset(): void {
    this.model = null;
    this.hidden = [];
    this.chartView = false;
    this.chartTitle = undefined;
    this.valuesPage = 0;
    this.values.open = false;
    this.visualize.textContent = 'Visualize result';
    this.picture.replaceChildren();
    this.toggles.replaceChildren();
    this.values.replaceChildren();
    this.suggestions.replaceChildren();
    this.setup.hidden = true;
    this.kind.value = 'line';
    this.shape.value = 'rows';
    for (const input of [this.title, this.xLabel, this.yLabel, this.unit]) input.value = '';
    this.xKey.value = 'time';
    this.yKey.value = 'value';
    this.monthly.box.checked = false;
    this.confirmed.box.checked = false;
    this.scale.value = '1';
    setNote(this.status, '');
    this.showShapeFields();
    this.paintTabs();
  }

  private applyMapping(mapping: ChartMapping): void {
    this.kind.value = mapping.kind;
    this.shape.value = mapping.shape;
    if (mapping.shape === 'point-map-array') {
      this.arrayColumn.value = mapping.points ?? '';
      this.xKey.value = mapping.x;
      this.yKey.value = mapping.y;
    } else {
      this.xColumn.value = mapping.x;
      this.yColumn.value = mapping.y;
    }
    this.seriesColumn.value = mapping.series ?? '';
    this.showShapeFields();
  }

  private showShapeFields(): void {
    const pointMap = this.shape.value === 'point-map-array';
    for (const node of this.pointFields) node.hidden = !pointMap;
    for (const node of this.columnFields) node.hidden = pointMap;
  }

  private formMapping(): ChartMapping {
    const shape = this.shape.value as ChartShape;
    const mapping: ChartMapping =
      shape === 'point-map-array'
        ? { kind: this.kind.value as ChartKind, shape, x: this.xKey.value.trim(), y: this.yKey.value.trim(), points: this.arrayColumn.value }
        : { kind: this.kind.value as ChartKind, shape, x: this.xColumn.value, y: this.yColumn.value };
    if (this.seriesColumn.value !== '') mapping.series = this.seriesColumn.value;
    return mapping;
  }

  private formOptions(): ChartBuildOptions {
    const options: ChartBuildOptions = {};
    const xLabel = this.xLabel.value.trim();
    const yLabel = this.yLabel.value.trim();
    const unit = this.unit.value.trim();
    if (xLabel) options.xLabel = xLabel;
    if (yLabel) options.yLabel = yLabel;
    if (unit) options.unit = unit;
    if (this.monthly.box.checked) {
      options.transform = { kind: 'monthly-average-calendar-day-rate', confirmedMonthly: this.confirmed.box.checked, scale: this.scale.value === '' ? NaN : Number(this.scale.value) };
    }
    return options;
  }

  private buildFromForm(): void {
    if (!this.table) return;
    let model: ChartModel;
    try {
      model = buildChart(this.table, this.formMapping(), this.formOptions());
    } catch (error) {
      setNote(this.status, errorText(error), 'error');
      return;
    }
    this.model = model;
    this.hidden = [];
    this.chartTitle = this.title.value.trim() || undefined;
    this.valuesPage = 0;
    this.chartView = true;
    const coverage = model.coverage;
    setNote(this.status, `${coverage.plottedPoints} plotted points; ${coverage.missingY} missing y values; ${coverage.insertedGaps} calendar gaps inserted.`);
    this.setup.hidden = true;
    this.visualize.textContent = 'Edit chart';
    this.paintChart();
    this.paintTabs();
    this.viewChanged();
    requestAnimationFrame(() => this.picture.scrollIntoView({ behavior: 'smooth', block: 'nearest' }));
  }

  private renderOptions(theme: 'light' | 'dark'): ChartRenderOptions {
    const options: ChartRenderOptions = { theme, hiddenSeries: [...this.hidden] };
    if (this.chartTitle !== undefined) options.title = this.chartTitle;
    const provenance = this.provenance;
    options.source = provenance
      ? { query: provenance.query, params: provenance.params, label: `request ${provenance.requestId}` }
      : { label: 'Source query unavailable (external result)' };
    return options;
  }

  private paintChart(): void {
    const model = this.model;
    if (!model) return;
    this.picture.innerHTML = renderChartSvg(model, this.renderOptions('dark'));
    const boxes = model.series.map((series, index) => {
      const { label, box } = checkbox(` ${series.label}`, `chart-series-toggle-${index}`);
      box.checked = !this.hidden.includes(series.key);
      box.addEventListener('change', () => {
        this.hidden = box.checked ? this.hidden.filter((key) => key !== series.key) : [...this.hidden, series.key];
        this.paintChart();
      });
      return label;
    });
    const svg = button('Download SVG', 'chart-download-svg', true);
    const png = button('Download PNG', 'chart-download-png', true);
    svg.addEventListener('click', () => downloadChartSvg(model, this.renderOptions('light')));
    png.addEventListener('click', () => {
      downloadChartPng(model, this.renderOptions('light')).catch((error: unknown) => setNote(this.status, errorText(error), 'error'));
    });
    const downloads = element('div', 'trnv-data-actions');
    downloads.append(svg, png);
    this.toggles.replaceChildren(...boxes, downloads);
    this.paintValues();
  }

  private paintValues(): void {
    const model = this.model;
    if (!model) return;
    const points = inspectChartValues(model, this.hidden);
    const pages = Math.max(1, Math.ceil(points.length / VALUES_PAGE));
    this.valuesPage = Math.min(this.valuesPage, pages - 1);
    const start = this.valuesPage * VALUES_PAGE;
    const page = points.slice(start, start + VALUES_PAGE);
    const summary = element('summary', undefined, `Inspect plotted values · ${points.length} visible`, 'chart-values-summary');
    const table = element('table', 'trnv-table', undefined, 'chart-values-table');
    const head = element('tr');
    for (const heading of ['Series', 'x', 'y', 'Source']) head.append(element('th', undefined, heading));
    table.append(head);
    for (const point of page) {
      const row = element('tr');
      const source = `row ${point.sourceRow + 1}${point.sourceIndex === undefined ? '' : ` · item ${point.sourceIndex + 1}`}`;
      for (const text of [point.seriesLabel, point.xLabel, point.y === null ? 'Missing — gap' : exactText(point.y), source]) row.append(element('td', undefined, text));
      table.append(row);
    }
    const previous = button('Previous values', 'chart-values-previous', true);
    const next = button('Next values', 'chart-values-next', true);
    previous.disabled = this.valuesPage === 0;
    next.disabled = this.valuesPage >= pages - 1;
    previous.addEventListener('click', () => this.turnValues(-1));
    next.addEventListener('click', () => this.turnValues(1));
    const range = element('span', 'trnv-hint', `${points.length === 0 ? 0 : start + 1}–${start + page.length} of ${points.length}`, 'chart-values-range');
    const pager = element('div', 'trnv-data-actions');
    pager.append(previous, range, next);
    this.values.replaceChildren(summary, table, pager);
  }

  private turnValues(step: number): void {
    this.valuesPage = Math.max(0, this.valuesPage + step);
    this.paintValues();
  }

  private showView(chart: boolean): void {
    if (chart && !this.model) return;
    this.chartView = chart;
    this.paintTabs();
    this.viewChanged();
  }

  private paintTabs(): void {
    const chart = this.showingChart();
    this.chartTab.disabled = this.model === null;
    this.tableTab.setAttribute('aria-selected', String(!chart));
    this.chartTab.setAttribute('aria-selected', String(chart));
    this.picture.hidden = !chart;
    this.toggles.hidden = !chart;
    this.values.hidden = !chart;
  }
}

/** Builds a chart panel at the end of `host`; the results card hands it every query table. */
export function mountChartPanel(host: HTMLElement, viewChanged: () => void = () => {}): QueryChartPanel {
  const panel = new QueryChartPanel(viewChanged);
  host.append(panel.root);
  return panel;
}
