// The Data destination's records lane: a paged table of the loaded nodes' source properties and
// frozen calculated columns, read by node handle over POST api/records, beside the query-results
// lane. It reads only while Data is on screen and the records lane is active, reads again when
// the rows it describes change (their membership key), and keeps at most 16 MiB of answers. One
// read owns the lane at a time: every reload advances the token and aborts the read in flight.
import { button, element, option } from '../shell/dom.js';
import { handleKey } from '../view/data.js';
import { fieldKey, fieldLabel, fieldTestId } from '../view/fields.js';
import type { FieldRef, NodeHandle, RecordCell, SharedSnapshotMeta } from '../wire/records.js';
import { apiUrl } from '../wire/urls.js';
import { gridPager, gridTable, markSelected } from './records-grid.js';
import {
  csvDoneText,
  csvHeaders,
  defaultFields,
  KEEP_ONE_FIELD,
  type LaneRow,
  lastPage,
  MAX_FIELDS,
  membershipKey,
  NO_ROWS_TEXT,
  nextSort,
  placeRows,
  property,
  recordsStatus,
  type RecordsScope,
  type RecordsSort,
  rowHandles,
  SCOPE_CHOICES,
  scopeDescription,
  selectionText,
  sortedRows,
  TOO_MANY_FIELDS,
  typeTableFields,
  visibleKeys,
  withOfferedFields,
} from './records-model.js';
import { type RawAnswer, readRecords, type RecordsBody } from './records-read.js';

export interface DataHandlers {
  select: (handles: NodeHandle[]) => void;
  showGraph: (handles: NodeHandle[]) => void;
  inspectValue: (handle: NodeHandle, property: string) => void;
  reveal: () => void;
  scopeChanged: (description: string) => void;
  /** Saves a table of cells as typed CSV; throws the ceiling's sentence past 16 MiB. */
  saveCsv: (headers: string[], rows: RecordCell[][], filename: string) => void;
}

type Lane = 'records' | 'query';

async function postRecords(body: RecordsBody, signal: AbortSignal): Promise<RawAnswer> {
  const response = await fetch(apiUrl('api/records'), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
    signal,
  });
  return { ok: response.ok, status: response.status, text: await response.text() };
}

export class DataWorkspace {
  /** Where the query-results lane mounts. */
  readonly queryHost: HTMLElement;

  private snapshot: SharedSnapshotMeta | null = null;
  private fields: FieldRef[] = defaultFields();
  private rows: LaneRow[] = [];
  private selected = new Map<string, NodeHandle>();
  private selectionKey = '';
  private sort: RecordsSort | null = null;
  private page = 0;
  private pageSize = 100;
  private nodeType: string | null = null;
  private scope: RecordsScope = 'visible';
  private lane: Lane = 'records';
  private presented = false;
  private dirty = true;
  private token = 0;
  private inFlight: AbortController | null = null;
  private loading = false;
  private note: string | null = null;
  private handleCount = 0;

  private readonly tabs: Record<Lane, HTMLButtonElement>;
  private readonly recordsLane: HTMLElement;
  private readonly scopePicker: HTMLSelectElement;
  private readonly showSelected: HTMLButtonElement;
  private readonly selectionStatus: HTMLElement;
  private readonly csvButton: HTMLButtonElement;
  private readonly typeNote: HTMLElement;
  private readonly fieldBox: HTMLInputElement;
  private readonly chips: HTMLElement;
  private readonly fieldStatus: HTMLElement;
  private readonly status: HTMLElement;
  private readonly grid: HTMLElement;
  private readonly pager: HTMLElement;

  constructor(
    host: HTMLElement,
    private readonly handlers: DataHandlers,
    private readonly post: (body: RecordsBody, signal: AbortSignal) => Promise<RawAnswer> = postRecords,
  ) {
    const tabList = element('div', 'trnv-data-lanes');
    tabList.setAttribute('role', 'tablist');
    tabList.setAttribute('aria-label', 'Data lanes');
    this.tabs = { records: button('Records', 'data-records'), query: button('Query results · source', 'data-query') };
    for (const lane of ['records', 'query'] as const) {
      const tab = this.tabs[lane];
      tab.setAttribute('role', 'tab');
      tab.addEventListener('click', () => (lane === 'records' ? this.showRecords() : this.showQuery()));
      tabList.append(tab);
    }
    tabList.addEventListener('keydown', (event) => {
      const lane = event.key === 'ArrowLeft' || event.key === 'ArrowRight' ? (this.lane === 'records' ? 'query' : 'records') : event.key === 'Home' ? 'records' : event.key === 'End' ? 'query' : null;
      if (lane === null) return;
      event.preventDefault();
      if (lane === 'records') this.showRecords();
      else this.showQuery();
      this.tabs[lane].focus();
    });

    this.recordsLane = element('section', undefined, undefined, 'records-lane');
    this.recordsLane.setAttribute('role', 'tabpanel');
    this.queryHost = element('section', undefined, undefined, 'query-lane');
    this.queryHost.setAttribute('role', 'tabpanel');

    const actions = element('div', 'trnv-data-actions');
    this.scopePicker = element('select', 'trnv-select', undefined, 'records-scope');
    this.scopePicker.setAttribute('aria-label', 'Records scope');
    this.scopePicker.append(...SCOPE_CHOICES.map((choice) => option(choice.text, choice.scope)));
    this.scopePicker.value = this.scope;
    this.scopePicker.addEventListener('change', () => {
      this.scope = this.scopePicker.value as RecordsScope;
      this.page = 0;
      this.reload();
    });
    this.showSelected = button('Show selection in Explore', 'records-show-selected', true);
    this.showSelected.addEventListener('click', () => {
      if (this.selected.size > 0) this.handlers.showGraph([...this.selected.values()]);
    });
    this.selectionStatus = element('span', 'trnv-hint', undefined, 'records-selection');
    this.csvButton = button('', 'records-csv', true);
    this.csvButton.addEventListener('click', () => this.exportCsv());
    actions.append(this.scopePicker, this.showSelected, this.selectionStatus, this.csvButton);

    this.typeNote = element('div', 'trnv-hint');
    const fieldRow = element('div', 'trnv-data-actions');
    this.fieldBox = element('input', 'trnv-input', undefined, 'records-field');
    this.fieldBox.placeholder = 'Add source property';
    this.fieldBox.setAttribute('aria-label', 'Source property to add');
    this.fieldBox.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter') return;
      event.preventDefault();
      this.addField();
    });
    const add = button('Add field', 'records-add-field', true);
    add.addEventListener('click', () => this.addField());
    fieldRow.append(this.fieldBox, add);

    this.chips = element('div', 'trnv-field-chips');
    this.fieldStatus = element('div', 'trnv-warn', undefined, 'records-field-status');
    this.fieldStatus.setAttribute('role', 'status');
    this.status = element('div', 'trnv-hint', NO_ROWS_TEXT, 'records-status');
    this.status.setAttribute('role', 'status');
    this.grid = element('div', 'trnv-record-grid');
    this.pager = element('div');
    this.recordsLane.append(actions, this.typeNote, fieldRow, this.chips, this.fieldStatus, this.status, this.grid, this.pager);
    host.append(tabList, this.recordsLane, this.queryHost);
    this.paintLanes();
    this.paintChips();
    this.paintSelection();
    this.paintGrid();
  }

  // ---- lanes ------------------------------------------------------------------------------

  showQuery(): void {
    this.lane = 'query';
    this.paintLanes();
  }

  showRecords(): void {
    this.lane = 'records';
    this.paintLanes();
    if (this.dirty && this.presented) void this.fetchRows();
  }

  setPresented(presented: boolean): void {
    this.presented = presented;
    if (presented && this.lane === 'records' && this.dirty) void this.fetchRows();
  }

  private get onScreen(): boolean {
    return this.presented && this.lane === 'records';
  }

  private paintLanes(): void {
    for (const lane of ['records', 'query'] as const) {
      const chosen = lane === this.lane;
      this.tabs[lane].setAttribute('aria-selected', String(chosen));
      this.tabs[lane].tabIndex = chosen ? 0 : -1;
    }
    this.recordsLane.hidden = this.lane !== 'records';
    this.queryHost.hidden = this.lane !== 'query';
    this.handlers.scopeChanged(scopeDescription(this.lane === 'records', this.scope, this.nodeType));
  }

  // ---- entry points -----------------------------------------------------------------------

  showSelection(): void {
    this.nodeType = null;
    this.setScope('selected');
    this.page = 0;
    this.paintTypeNote();
    this.reveal();
  }

  showType(nodeType: string, names: readonly string[]): void {
    this.nodeType = nodeType;
    this.setScope('loaded');
    this.fieldStatus.textContent = '';
    this.fields = typeTableFields(names);
    this.sort = null;
    this.page = 0;
    this.paintTypeNote();
    this.paintChips();
    this.reveal();
  }

  showFields(offered: readonly FieldRef[]): void {
    const outcome = withOfferedFields(this.fields, offered);
    if ('refusal' in outcome) {
      this.fieldStatus.textContent = outcome.refusal;
      this.showRecords();
      this.handlers.reveal();
      return;
    }
    this.fieldStatus.textContent = '';
    this.fields = outcome.fields;
    this.paintChips();
    if (outcome.added > 0) this.reload();
    this.showRecords();
    this.handlers.reveal();
  }

  /** Marks the rows stale, then shows the records lane in the Data destination. */
  private reveal(): void {
    this.dirty = true;
    this.token += 1;
    this.inFlight?.abort();
    this.showRecords();
    this.handlers.reveal();
  }

  private setScope(scope: RecordsScope): void {
    this.scope = scope;
    this.scopePicker.value = scope;
  }

  private paintTypeNote(): void {
    if (this.nodeType === null) {
      this.typeNote.replaceChildren();
      return;
    }
    const all = button('All types', 'records-all-types', true);
    all.addEventListener('click', () => {
      this.nodeType = null;
      this.paintTypeNote();
      this.reload();
    });
    this.typeNote.replaceChildren(`Loaded ${this.nodeType} records `, all);
  }

  // ---- fields -----------------------------------------------------------------------------

  private addField(): void {
    const name = this.fieldBox.value.trim();
    if (name === '' || this.fields.some((field) => field.kind === 'property' && field.name === name)) return;
    if (this.fields.length >= MAX_FIELDS) {
      this.status.textContent = TOO_MANY_FIELDS;
      return;
    }
    this.fieldStatus.textContent = '';
    this.fields = [...this.fields, property(name)];
    this.fieldBox.value = '';
    this.page = 0;
    this.paintChips();
    this.reload();
  }

  private removeField(field: FieldRef): void {
    if (this.fields.length <= 1) {
      this.status.textContent = KEEP_ONE_FIELD;
      return;
    }
    const key = fieldKey(field);
    this.fieldStatus.textContent = '';
    this.fields = this.fields.filter((chosen) => fieldKey(chosen) !== key);
    if (this.sort?.key === key) this.sort = null;
    this.page = 0;
    this.paintChips();
    this.reload();
  }

  private labels(): string[] {
    const calculations = this.snapshot?.calculations ?? [];
    return this.fields.map((field) => fieldLabel(field, calculations));
  }

  private paintChips(): void {
    const labels = this.labels();
    this.chips.replaceChildren(
      ...this.fields.map((field, index) => {
        const chip = button(`${labels[index]} ×`, `records-remove-${fieldTestId(field)}`, true);
        chip.setAttribute('aria-label', `Remove field ${labels[index]}`);
        chip.addEventListener('click', () => this.removeField(field));
        return chip;
      }),
    );
  }

  // ---- the shared view and the selection ----------------------------------------------------

  private handles(): NodeHandle[] {
    return this.snapshot === null ? [] : rowHandles(this.snapshot, this.scope, this.nodeType, [...this.selected.values()]);
  }

  private membership(): string {
    return this.snapshot === null ? '' : membershipKey(this.snapshot, this.scope, this.fields, this.handles());
  }

  update(snapshot: SharedSnapshotMeta): void {
    const before = this.membership();
    const previous = this.snapshot;
    const moved = previous === null || previous.subset_revision !== snapshot.subset_revision || previous.topology_revision !== snapshot.topology_revision;
    this.snapshot = snapshot;
    this.paintChips();
    if (this.membership() !== before) {
      this.reload();
    } else if (moved && this.rows.length > 0) {
      this.rows = placeRows(this.rows, snapshot);
      if (this.onScreen) this.paintGrid();
    }
    this.paintSelection();
  }

  setSelection(handles: readonly NodeHandle[]): void {
    const key = handles.map(handleKey).join(',');
    if (key === this.selectionKey) return;
    this.selectionKey = key;
    this.selected = new Map(handles.map((handle) => [handleKey(handle), handle]));
    this.paintSelection();
    if (this.scope === 'selected') this.reload();
    markSelected(this.grid, new Set(this.selected.keys()));
  }

  private paintSelection(): void {
    const visible = this.snapshot === null ? new Set<string>() : visibleKeys(this.snapshot);
    this.selectionStatus.textContent = selectionText([...this.selected.values()], visible);
    this.showSelected.disabled = this.selected.size === 0;
  }

  private toggle(handle: NodeHandle, ticked: boolean): void {
    const key = handleKey(handle);
    if (ticked) this.selected.set(key, handle);
    else this.selected.delete(key);
    this.handlers.select([...this.selected.values()]);
    this.paintSelection();
  }

  // ---- reading ----------------------------------------------------------------------------

  private reload(): void {
    this.paintLanes();
    this.dirty = true;
    this.token += 1;
    this.inFlight?.abort();
    this.inFlight = null;
    if (this.onScreen) void this.fetchRows();
  }

  private async fetchRows(): Promise<void> {
    const snapshot = this.snapshot;
    if (snapshot === null) return;
    this.token += 1;
    const token = this.token;
    const key = this.membership();
    this.inFlight?.abort();
    const abort = new AbortController();
    this.inFlight = abort;
    const handles = this.handles();
    const fields = [...this.fields];
    this.handleCount = handles.length;
    this.dirty = false;
    this.loading = true;
    this.rows = [];
    this.note = null;
    this.paintGrid();
    const owns = (generation?: string) =>
      token === this.token && this.snapshot !== null && (generation === undefined || generation === this.snapshot.stamp.generation) && this.membership() === key;
    try {
      const result = await readRecords(token, handles, fields, {
        post: (body) => this.post(body, abort.signal),
        owns: (table) => owns(table.stamp?.generation ?? table.generation),
        progress: (rows) => {
          this.status.textContent = `Reading ${rows} / ${handles.length} ${this.scope} records…`;
        },
      });
      if (result === null || !owns() || this.snapshot === null) return;
      this.rows = placeRows(result.rows, this.snapshot);
      this.note = result.note;
      this.loading = false;
      this.paintGrid();
      this.paintSelection();
    } catch (error) {
      if (token !== this.token) return;
      this.loading = false;
      this.paintGrid();
      this.status.textContent = error instanceof Error ? error.message : String(error);
    } finally {
      if (this.inFlight === abort) this.inFlight = null;
    }
  }

  private ordered(): LaneRow[] {
    return sortedRows(this.rows, this.fields, this.sort);
  }

  private paintGrid(): void {
    const rows = this.ordered();
    this.csvButton.textContent = `Download ${rows.length} fetched ${this.scope} records CSV`;
    this.csvButton.disabled = this.loading || this.dirty || rows.length === 0;
    if (this.loading) {
      this.grid.replaceChildren();
      this.pager.replaceChildren();
      return;
    }
    const last = lastPage(rows.length, this.pageSize);
    if (this.page > last) this.page = last;
    if (this.snapshot !== null) {
      this.status.textContent = recordsStatus({ rows: rows.length, handles: this.handleCount, scope: this.scope, nodeType: this.nodeType, fields: this.fields, note: this.note });
    }
    const view = { rows, fields: this.fields, labels: this.labels(), sort: this.sort, page: this.page, pageSize: this.pageSize, selected: new Set(this.selected.keys()) };
    const actions = {
      sortBy: (key: string) => {
        this.sort = nextSort(this.sort, key);
        this.page = 0;
        this.paintGrid();
      },
      toggle: (handle: NodeHandle, ticked: boolean) => this.toggle(handle, ticked),
      showGraph: (handle: NodeHandle) => this.handlers.showGraph([handle]),
      inspect: (handle: NodeHandle, name: string) => this.handlers.inspectValue(handle, name),
      turnPage: (page: number) => {
        this.page = Math.max(0, Math.min(page, last));
        this.paintGrid();
      },
      pageSize: (size: number) => {
        this.pageSize = size;
        this.page = 0;
        this.paintGrid();
      },
    };
    this.grid.replaceChildren(gridTable(view, actions));
    this.pager.replaceChildren(gridPager(view, last, actions));
  }

  private exportCsv(): void {
    const rows = this.ordered();
    const calculations = this.snapshot?.calculations ?? [];
    try {
      this.handlers.saveCsv(
        csvHeaders(this.fields, this.labels(), calculations),
        rows.map((row) => row.cells),
        `records-${this.scope}-fetched.csv`,
      );
      this.status.textContent = csvDoneText(this.scope, rows.length, this.note);
    } catch (error) {
      this.status.textContent = error instanceof Error ? error.message : String(error);
    }
  }
}
