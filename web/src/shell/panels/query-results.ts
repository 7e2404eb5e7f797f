// The query-results card of the Data destination: what the engine answered to the latest plain
// query. A bounded table (chart first, then the notice, the CSV button, the grid and the pager)
// with the engine's warnings and per-clause profile above it, an EXPLAIN plan drawn as a plan,
// the note that a query drew a graph instead, or the engine's error verbatim.
import { button, element, option, setNote } from '../dom.js';
import { recordCell } from '../../view/cells.js';
import { tableCsv } from '../../view/table-csv.js';
import type { NodeHandle, RecordCell } from '../../wire/records.js';
import type { QueryRowReferences, QueryTable } from '../../wire/query-table.js';
import type { QueryProvenance } from '../../charts/provenance.js';
import {
  CSV_FILE_NAME, csvButtonText, csvDoneText, estimateText, graphResultText, hasNextPage, isPlan, NOT_RETURNED, PAGE_SIZES,
  pageRange, PARTIAL_REFERENCES, planStatus, profileView, RESULTS_IDLE, rowCount, rowOrder, SCALAR_ROW, type Sort, tableStatus,
} from './query-text.js';
import { propertyText } from './selection.js';

/** The chart panel as the results card drives it. */
export interface ResultChart {
  readonly root: HTMLElement;
  showingChart(): boolean;
  clear(): void;
  setResult(table: QueryTable, provenance: QueryProvenance | null): void;
}

export interface ResultActions {
  selectHandles: (handles: NodeHandle[]) => void;
  showEntities: (references: QueryRowReferences) => void;
  revealData: () => void;
  download: (blob: Blob, filename: string) => void;
}

const handleKey = (handle: NodeHandle) => JSON.stringify(handle);

export class QueryResults {
  readonly root = element('section', 'trnv-section', undefined, 'query-results');
  private readonly status = element('div', 'trnv-hint', RESULTS_IDLE, 'query-status');
  private readonly diagnostics = element('div', 'trnv-diagnostics', undefined, 'query-diagnostics');
  private readonly profile = element('div', 'trnv-profile', undefined, 'query-profile');
  private readonly error = element('div', 'trnv-error', '', 'query-error');
  private readonly results = element('div', 'trnv-results');
  private readonly chart: ResultChart | null;
  private lastTable: QueryTable | null = null;
  private page = 0;
  private pageSize: number = PAGE_SIZES[0];
  private sort: Sort | null = null;
  private selected = new Map<string, NodeHandle>();
  private selectionKey = '';
  private rowBoxes: Array<{ box: HTMLInputElement; handles: NodeHandle[] }> = [];
  private notice = '';

  constructor(
    container: HTMLElement,
    private readonly actions: ResultActions,
    chart: ((host: HTMLElement, viewChanged: () => void) => ResultChart) | null = null,
  ) {
    this.profile.hidden = true;
    this.error.hidden = true;
    this.root.append(element('h3', 'trnv-section-title', 'Query results'), this.status, this.error, this.diagnostics, this.profile, this.results);
    container.append(this.root);
    this.chart = chart === null ? null : chart(element('div'), () => this.drawGrid());
  }

  /** Returns the number of rows. */
  showQueryTable(table: QueryTable, provenance: QueryProvenance | null = null): number {
    this.actions.revealData();
    this.error.hidden = true;
    this.forget();
    this.diagnostics.replaceChildren(...(table.warnings ?? []).map((text) => element('div', 'trnv-warn', text, 'query-warning')));
    this.drawProfile(table);
    const rows = rowCount(table);
    if (isPlan(table)) {
      setNote(this.status, planStatus(rows), 'plain');
      this.drawPlan(table, rows);
      return rows;
    }
    const status = tableStatus(table);
    setNote(this.status, status.text, status.style);
    this.lastTable = table;
    this.chart?.setResult(table, provenance);
    this.page = 0;
    this.sort = null;
    this.notice = '';
    this.drawGrid();
    return rows;
  }

  showGraphResult(nodes: number, added: number): void {
    this.forget();
    this.error.hidden = true;
    this.diagnostics.replaceChildren();
    setNote(this.status, graphResultText(nodes, added), 'plain');
  }

  showQueryError(message: string): void {
    this.actions.revealData();
    this.forget();
    this.diagnostics.replaceChildren();
    setNote(this.status, '', 'plain');
    // The engine draws a caret under the column it refuses, which lines up only in a fixed-width font.
    this.error.replaceChildren(element('pre', undefined, message));
    this.error.hidden = false;
  }

  setRecordSelection(handles: readonly NodeHandle[]): void {
    const key = handles.map(handleKey).join('\n');
    if (key === this.selectionKey) return;
    this.selectionKey = key;
    this.selected = new Map(handles.map((handle) => [handleKey(handle), handle]));
    for (const { box, handles: rowHandles } of this.rowBoxes) box.checked = this.allSelected(rowHandles);
  }

  /**
   * Drops the result on show. The table goes first: clearing the chart redraws the grid, which
   * would otherwise draw the old table again under whatever replaces it.
   */
  private forget(): void {
    this.lastTable = null;
    this.results.replaceChildren();
    this.chart?.clear();
    this.sort = null;
    this.profile.hidden = true;
    this.profile.replaceChildren();
    this.rowBoxes = [];
  }

  private allSelected(handles: readonly NodeHandle[]): boolean {
    return handles.length > 0 && handles.every((handle) => this.selected.has(handleKey(handle)));
  }

  private drawProfile(table: QueryTable): void {
    const clauses = table.profile ?? [];
    this.profile.hidden = clauses.length === 0;
    if (clauses.length === 0) {
      this.profile.replaceChildren();
      return;
    }
    const view = profileView(clauses);
    this.profile.replaceChildren(element('div', 'trnv-hint', view.header));
    for (const row of view.rows) {
      const line = element('div', 'trnv-profile-row');
      const bar = element('span', 'trnv-profile-bar');
      const fill = element('span', 'trnv-profile-fill');
      fill.style.width = `${row.width}%`;
      bar.append(fill);
      line.append(element('span', 'trnv-profile-clause', row.clause), element('span', 'trnv-profile-rows', row.rows), bar, element('span', 'trnv-profile-us', row.micros));
      this.profile.append(line);
    }
  }

  private drawPlan(table: QueryTable, rows: number): void {
    const column = (name: string) => table.data[table.columns.indexOf(name)] ?? [];
    const steps = column('step');
    const operations = column('operation');
    const estimates = table.columns.includes('estimated_rows') ? column('estimated_rows') : [];
    const plan = element('div', 'trnv-plan', undefined, 'query-plan');
    for (let row = 0; row < rows; row += 1) {
      const line = element('div', 'trnv-plan-row');
      line.append(element('span', 'trnv-plan-step', propertyText(steps[row])), element('span', 'trnv-plan-op', propertyText(operations[row])));
      const estimate = estimateText(estimates[row]);
      if (estimate !== null) line.append(element('span', 'trnv-plan-rows', estimate));
      plan.append(line);
    }
    this.results.append(plan);
  }

  /** Draws the current page of the last table; the chart panel calls it when its view changes. */
  drawGrid(): void {
    const table = this.lastTable;
    if (table === null) return;
    this.results.replaceChildren();
    if (this.chart !== null) this.results.append(this.chart.root);
    if (this.chart?.showingChart()) return;
    const rows = rowCount(table);
    const order = rowOrder(table.cells, rows, this.sort);
    const references = table.row_references ?? [];
    const linked = references.some((ref) => ref.nodes.length > 0 || ref.relationships.length > 0);

    const notice = element('div', 'trnv-hint', this.notice || (table.graph_references_truncated ? PARTIAL_REFERENCES : ''), 'query-notice');
    const csv = button(csvButtonText(rows), 'query-csv', true);
    csv.addEventListener('click', () => {
      const ordered = order.map((row) => table.columns.map((_, column) => table.cells[column]?.[row]));
      try {
        this.actions.download(tableCsv(table.columns, ordered), CSV_FILE_NAME);
        this.notice = csvDoneText(rows, table.bound.truncated);
      } catch (error) {
        this.notice = error instanceof Error ? error.message : String(error);
      }
      notice.textContent = this.notice;
    });

    const grid = element('table', 'trnv-table', undefined, 'query-table');
    const head = element('tr');
    table.columns.forEach((name, column) => {
      const th = element('th');
      const sorted = this.sort?.column === column ? this.sort : null;
      th.setAttribute('aria-sort', sorted === null ? 'none' : sorted.descending ? 'descending' : 'ascending');
      const sortButton = element('button', 'trnv-button trnv-button-small trnv-th-sort', `${name}${sorted === null ? '' : sorted.descending ? ' ▾' : ' ▴'}`, `sort-${name}`);
      sortButton.type = 'button';
      sortButton.addEventListener('click', () => {
        this.sort = sorted === null ? { column, descending: false } : { column, descending: !sorted.descending };
        this.page = 0;
        this.drawGrid();
      });
      th.append(sortButton);
      head.append(th);
    });
    if (linked) head.append(element('th', undefined, 'Graph entities'));
    const body = element('tbody');
    this.rowBoxes = [];
    for (const row of order.slice(this.page * this.pageSize, (this.page + 1) * this.pageSize)) {
      const tr = element('tr');
      table.columns.forEach((_, column) => {
        const td = element('td');
        const cell: RecordCell = table.cells[column]?.[row] ?? NOT_RETURNED;
        td.append(recordCell(cell));
        tr.append(td);
      });
      if (linked) tr.append(this.entitiesCell(references[row]));
      body.append(tr);
    }
    const thead = element('thead');
    thead.append(head);
    grid.append(thead, body);

    const pager = element('div', 'trnv-data-actions');
    const previous = button('Previous', 'query-previous', true);
    previous.disabled = this.page === 0;
    previous.addEventListener('click', () => {
      this.page -= 1;
      this.drawGrid();
    });
    const next = button('Next', 'query-next', true);
    next.disabled = !hasNextPage(this.page, this.pageSize, rows);
    next.addEventListener('click', () => {
      this.page += 1;
      this.drawGrid();
    });
    const size = element('select', 'trnv-select', undefined, 'query-page-size');
    size.setAttribute('aria-label', 'Query rows per page');
    for (const choice of PAGE_SIZES) size.append(option(`${choice} per page`, `${choice}`));
    size.value = `${this.pageSize}`;
    size.addEventListener('change', () => {
      this.pageSize = Number(size.value);
      this.page = 0;
      this.drawGrid();
    });
    pager.append(previous, element('span', 'trnv-hint', pageRange(this.page, this.pageSize, rows), 'query-page'), next, size);
    this.results.append(notice, csv, grid, pager);
  }

  private entitiesCell(references: QueryRowReferences | undefined): HTMLTableCellElement {
    const td = element('td');
    if (references === undefined || (references.nodes.length === 0 && references.relationships.length === 0)) {
      td.textContent = SCALAR_ROW;
      return td;
    }
    if (references.nodes.length > 0) {
      const box = element('input', 'trnv-checkbox');
      box.type = 'checkbox';
      box.setAttribute('aria-label', 'Select row nodes');
      box.checked = this.allSelected(references.nodes);
      box.addEventListener('change', () => {
        for (const handle of references.nodes) {
          if (box.checked) this.selected.set(handleKey(handle), handle);
          else this.selected.delete(handleKey(handle));
        }
        const all = [...this.selected.values()];
        this.selectionKey = all.map(handleKey).join('\n');
        this.actions.selectHandles(all);
      });
      this.rowBoxes.push({ box, handles: references.nodes });
      td.append(box, ' ');
    }
    const show = button(references.truncated ? 'Show available entities' : 'Show in Explore', 'query-show-graph', true);
    show.addEventListener('click', () => this.actions.showEntities(references));
    td.append(show);
    if (references.truncated) td.append(' · partial references');
    return td;
  }
}
