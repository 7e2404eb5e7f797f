// What the records lane shows, worked out without a page: the fields it reads, the nodes whose
// rows it describes, the key that says when those rows must be read again, the order of the
// fetched rows and the texts of its status lines. The lane (data-workspace.ts) holds the state
// and the elements; everything here is a pure function of that state.
import { compareCells } from '../view/cells.js';
import { handleKey } from '../view/data.js';
import { calculationInputKey, fieldKey } from '../view/fields.js';
import type { CalculationMeta, FieldRef, NodeHandle, RecordCell, SharedSnapshotMeta } from '../wire/records.js';

export type RecordsScope = 'visible' | 'loaded' | 'selected';

/** The lane's fields at most, counting properties and calculated columns alike. */
export const MAX_FIELDS = 32;
/** The fields a type table starts with at most. */
export const TYPE_TABLE_FIELDS = 12;
/** Rows asked of the server per page. */
export const RECORDS_PAGE_LIMIT = 500;
/** Answer text one read keeps at most. */
export const MAX_BATCH_BYTES = 16 * 1024 * 1024;

export const PAGE_SIZES = [100, 250, 500] as const;

export const SCOPE_CHOICES: readonly { scope: RecordsScope; text: string }[] = [
  { scope: 'visible', text: 'Visible instances' },
  { scope: 'loaded', text: 'Loaded instances' },
  { scope: 'selected', text: 'Selected source nodes' },
];

export const NO_ROWS_TEXT = 'No instances loaded. Browse a type in Explore to inspect records.';
export const KEEP_ONE_FIELD = 'Keep at least one field.';
export const TOO_MANY_FIELDS = 'Choose at most 32 fields.';

export function property(name: string): FieldRef {
  return { kind: 'property', name };
}

export function defaultFields(): FieldRef[] {
  return [property('id'), property('title')];
}

/** A fetched row: the node, where the view draws it, and one cell per chosen field. */
export interface LaneRow {
  handle: NodeHandle;
  slot: number | null;
  visible: boolean;
  cells: RecordCell[];
  /** Its place in the fetched order; ties of a sort keep it. */
  position: number;
}

/** The fields a type table opens with: "id", "title", then the given names, no repeats, at most 12. */
export function typeTableFields(names: readonly string[]): FieldRef[] {
  const chosen: string[] = [];
  for (const name of ['id', 'title', ...names]) {
    if (chosen.length >= TYPE_TABLE_FIELDS) break;
    if (!chosen.includes(name)) chosen.push(name);
  }
  return chosen.map(property);
}

/** Fields of a calculation appended to the chosen ones, or the sentence that refuses them. */
export function withOfferedFields(chosen: readonly FieldRef[], offered: readonly FieldRef[]): { fields: FieldRef[]; added: number } | { refusal: string } {
  const keys = new Set(chosen.map(fieldKey));
  const fresh: FieldRef[] = [];
  for (const field of offered) {
    const key = fieldKey(field);
    if (keys.has(key)) continue;
    keys.add(key);
    fresh.push(field);
  }
  const requested = chosen.length + fresh.length;
  if (requested > MAX_FIELDS) {
    return {
      refusal:
        `No calculated fields were added: ${requested} requested columns would exceed the 32-field limit. ` +
        `Remove ${requested - MAX_FIELDS} or more fields, then inspect this result again. Your current fields are unchanged.`,
    };
  }
  return { fields: [...chosen, ...fresh], added: fresh.length };
}

/** The handles whose rows the lane describes, in selection or slice order. */
export function rowHandles(
  snapshot: SharedSnapshotMeta,
  scope: RecordsScope,
  nodeType: string | null,
  selected: readonly NodeHandle[],
): NodeHandle[] {
  const generation = snapshot.stamp.generation;
  if (scope === 'selected') return selected.filter((handle) => handle.generation === generation);
  const visible = scope === 'visible' ? visibleKeys(snapshot) : null;
  return snapshot.slice.nodes
    .filter((node) => (nodeType === null || node.node_type === nodeType) && (visible === null || visible.has(handleKey(node.handle))))
    .map((node) => node.handle);
}

/** The handle keys of the nodes the shared subset leaves visible. */
export function visibleKeys(snapshot: SharedSnapshotMeta): Set<string> {
  const subset = snapshot.subset as { visible_nodes?: NodeHandle[] } | null;
  return new Set((subset?.visible_nodes ?? []).map(handleKey));
}

/** Changes exactly when the rows the lane describes change. */
export function membershipKey(snapshot: SharedSnapshotMeta, scope: RecordsScope, fields: readonly FieldRef[], handles: readonly NodeHandle[]): string {
  const calculations = snapshot.calculations ?? [];
  const fieldKeys = fields.map((field) => [fieldKey(field), calculationInputKey(field, calculations)]);
  return `${snapshot.stamp.generation}|${scope}|${JSON.stringify(fieldKeys)}|${handles.map(handleKey).join(',')}`;
}

/** Each row's slot and visibility as the snapshot has them now. */
export function placeRows(rows: readonly LaneRow[], snapshot: SharedSnapshotMeta): LaneRow[] {
  const slots = new Map(snapshot.slice.nodes.map((node) => [handleKey(node.handle), node.slot]));
  const visible = visibleKeys(snapshot);
  return rows.map((row) => {
    const key = handleKey(row.handle);
    return { ...row, slot: slots.get(key) ?? null, visible: visible.has(key) };
  });
}

export interface RecordsSort {
  key: string;
  descending: boolean;
}

const MISSING: RecordCell = { state: 'missing' };

/** The fetched rows in the sort's order; without a sort, as fetched. */
export function sortedRows(rows: readonly LaneRow[], fields: readonly FieldRef[], sort: RecordsSort | null): LaneRow[] {
  const index = sort === null ? -1 : fields.findIndex((field) => fieldKey(field) === sort.key);
  if (sort === null || index < 0) return [...rows];
  return [...rows].sort(
    (a, b) => compareCells(a.cells[index] ?? MISSING, b.cells[index] ?? MISSING, sort.descending) || a.position - b.position,
  );
}

/** The sort after a click on a field's header: flipped on the sorted field, else ascending. */
export function nextSort(sort: RecordsSort | null, key: string): RecordsSort {
  return sort !== null && sort.key === key ? { key, descending: !sort.descending } : { key, descending: false };
}

export function selectionText(selected: readonly NodeHandle[], visible: ReadonlySet<string>): string {
  const away = selected.filter((handle) => !visible.has(handleKey(handle))).length;
  return away > 0 ? `${selected.length} selected · ${away} hidden or unloaded` : `${selected.length} selected`;
}

export interface StatusFacts {
  rows: number;
  handles: number;
  scope: RecordsScope;
  nodeType: string | null;
  fields: readonly FieldRef[];
  note: string | null;
}

export function recordsStatus(facts: StatusFacts): string {
  const type = facts.nodeType === null ? '' : ` · ${facts.nodeType}`;
  const properties = facts.fields.filter((field) => field.kind === 'property').length;
  const calculated = facts.fields.length - properties;
  const base = `${facts.rows} / ${facts.handles} ${facts.scope} records${type} · ${properties} source fields · ${calculated} frozen calculated fields`;
  return facts.note === null ? base : `${base} · Sort covers these ${facts.rows} fetched records. ${facts.note}`;
}

export function scopeDescription(recordsActive: boolean, scope: RecordsScope, nodeType: string | null): string {
  return recordsActive ? `Data · ${scope} ${nodeType === null ? '' : `${nodeType} `}records` : 'Data · query results from source';
}

/** The pager's range "{first}–{last} of {total}", rows numbered from 1. */
export function pageRange(page: number, pageSize: number, total: number): string {
  const first = total === 0 ? 0 : page * pageSize + 1;
  const last = Math.min(total, (page + 1) * pageSize);
  return `${first}–${last} of ${total}`;
}

/** The last page that holds rows (0 without rows). */
export function lastPage(total: number, pageSize: number): number {
  return Math.max(0, Math.ceil(total / pageSize) - 1);
}

/** The CSV's column headers: a calculated field's label names the input its values are frozen on. */
export function csvHeaders(fields: readonly FieldRef[], labels: readonly string[], calculations: readonly CalculationMeta[]): string[] {
  return fields.map((field, index) => {
    const label = labels[index] ?? '';
    if (field.kind === 'property') return label;
    const calculation = calculations.find((c) => c.id === field.calculation_id);
    return calculation ? `${label} [frozen input revision ${calculation.input_stamp.revision}]` : label;
  });
}

export function csvDoneText(scope: RecordsScope, rows: number, note: string | null): string {
  const base =
    `Downloaded ${rows} fetched ${scope} records in current sort order. ` +
    'Each field includes cell state, value type and detail columns; partial previews stay partial.';
  return note === null ? base : `${base} ${note}`;
}
