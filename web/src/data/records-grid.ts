// The records lane's table and pager: one page of the ordered rows with a checkbox, the button
// that shows the row's node in Explore and a cell per field; sortable headers; the pager with its
// page-size picker. It draws what it is given and reports clicks; the lane keeps the state.
import { button, element, option } from '../shell/dom.js';
import { recordCell } from '../view/cells.js';
import { handleKey } from '../view/data.js';
import { fieldKey, fieldTestId } from '../view/fields.js';
import type { FieldRef, NodeHandle } from '../wire/records.js';
import { type LaneRow, PAGE_SIZES, pageRange, type RecordsSort } from './records-model.js';

export interface GridView {
  rows: readonly LaneRow[];
  fields: readonly FieldRef[];
  labels: readonly string[];
  sort: RecordsSort | null;
  page: number;
  pageSize: number;
  selected: ReadonlySet<string>;
}

export interface GridActions {
  sortBy: (key: string) => void;
  toggle: (handle: NodeHandle, ticked: boolean) => void;
  showGraph: (handle: NodeHandle) => void;
  inspect: (handle: NodeHandle, property: string) => void;
  turnPage: (page: number) => void;
  pageSize: (size: number) => void;
}

function showLabel(row: LaneRow): string {
  if (row.slot === null) return 'Unloaded · show in Explore';
  return row.visible ? 'Show in Explore' : 'Hidden · show in Explore';
}

/** The node id a row's checkbox names: its "id" cell when it holds a value, else the handle's. */
function rowName(row: LaneRow, fields: readonly FieldRef[]): string {
  const index = fields.findIndex((field) => field.kind === 'property' && field.name === 'id');
  const cell = index >= 0 ? row.cells[index] : undefined;
  return cell?.state === 'value' ? String(cell.value.value) : String(row.handle.node_id);
}

export function gridTable(view: GridView, actions: GridActions): HTMLTableElement {
  const table = element('table', 'trnv-table', undefined, 'records-table');
  const head = element('tr');
  head.append(element('th', undefined, 'Select'), element('th', undefined, 'Graph'));
  view.fields.forEach((field, index) => {
    const key = fieldKey(field);
    const sorted = view.sort !== null && view.sort.key === key ? view.sort : null;
    const th = element('th');
    th.setAttribute('aria-sort', sorted === null ? 'none' : sorted.descending ? 'descending' : 'ascending');
    const arrow = sorted === null ? '' : sorted.descending ? ' ▾' : ' ▴';
    const sort = button(`${view.labels[index] ?? ''}${arrow}`, `records-sort-${fieldTestId(field)}`, true);
    sort.classList.add('trnv-th-sort');
    sort.addEventListener('click', () => actions.sortBy(key));
    th.append(sort);
    head.append(th);
  });
  const body = element('tbody');
  const start = view.page * view.pageSize;
  for (const row of view.rows.slice(start, start + view.pageSize)) {
    const key = handleKey(row.handle);
    const tr = element('tr');
    tr.dataset.handle = key;
    const ticked = view.selected.has(key);
    tr.setAttribute('aria-selected', String(ticked));
    const box = element('input', 'trnv-checkbox');
    box.type = 'checkbox';
    box.checked = ticked;
    box.setAttribute('aria-label', `Select record ${rowName(row, view.fields)}`);
    box.addEventListener('change', () => actions.toggle(row.handle, box.checked));
    const show = button(showLabel(row), 'record-show-graph', true);
    show.addEventListener('click', () => actions.showGraph(row.handle));
    const check = element('td');
    check.append(box);
    const graph = element('td');
    graph.append(show);
    tr.append(check, graph);
    view.fields.forEach((field, index) => {
      const td = element('td');
      const cell = row.cells[index] ?? { state: 'missing' as const };
      const inspect = field.kind === 'property' ? () => actions.inspect(row.handle, field.name) : undefined;
      td.append(recordCell(cell, inspect));
      tr.append(td);
    });
    body.append(tr);
  }
  const thead = element('thead');
  thead.append(head);
  table.append(thead, body);
  return table;
}

export function gridPager(view: GridView, lastPage: number, actions: GridActions): HTMLElement {
  const pager = element('div', 'trnv-data-actions');
  const previous = button('Previous', 'records-previous', true);
  previous.disabled = view.page === 0;
  previous.addEventListener('click', () => actions.turnPage(view.page - 1));
  const next = button('Next', 'records-next', true);
  next.disabled = view.page >= lastPage;
  next.addEventListener('click', () => actions.turnPage(view.page + 1));
  const size = element('select', 'trnv-select', undefined, 'records-page-size');
  size.setAttribute('aria-label', 'Records per page');
  size.append(...PAGE_SIZES.map((n) => option(`${n} per page`, String(n))));
  size.value = String(view.pageSize);
  size.addEventListener('change', () => actions.pageSize(Number(size.value)));
  pager.append(previous, element('span', undefined, pageRange(view.page, view.pageSize, view.rows.length), 'records-page'), next, size);
  return pager;
}

/** Ticks each drawn row's checkbox and selected state from the selection. */
export function markSelected(grid: HTMLElement, selected: ReadonlySet<string>): void {
  for (const tr of grid.querySelectorAll<HTMLTableRowElement>('tr[data-handle]')) {
    const ticked = selected.has(tr.dataset.handle ?? '');
    tr.setAttribute('aria-selected', String(ticked));
    const box = tr.querySelector<HTMLInputElement>('input[type="checkbox"]');
    if (box) box.checked = ticked;
  }
}
