// Query tables as the server writes them, built row by row for the chart tests.
export const str = (value) => ({ type: 'string', value });
export const date = (value) => ({ type: 'date', value });
export const int = (value) => ({ type: 'int64', value: String(value) });
export const num = (value) => ({ type: 'float64', value });
export const list = (...value) => ({ type: 'list', value });
export const map = (...pairs) => ({ type: 'map', value: pairs });
export const cell = (value) => (value === null ? { state: 'null' } : value.state ? value : { state: 'value', value });

/** `rows` hold typed values (or null, or a ready cell); `bound` overrides the row counts. */
export function queryTable(columns, rows, bound = {}) {
  return {
    cells: columns.map((_, c) => rows.map((row) => cell(row[c]))),
    stamp: { generation: 'g1', revision: '7' },
    row_references: rows.map(() => ({ nodes: [], relationships: [], truncated: false })),
    graph_references_truncated: false,
    protocol_version: 10,
    columns,
    data: columns.map(() => rows.map(() => null)),
    bound: { returned: rows.length, total: rows.length, truncated: false, ...bound },
    elapsed_ms: 1,
    node_ids: [],
    relationships: [],
    explain: false,
    warnings: [],
    profile: null,
  };
}

/** Columns date (strict dates), count (int64) and type (strings). */
export const countsByType = queryTable(
  ['date', 'count', 'type'],
  [
    [date('2024-01-01'), int(3), str('a')],
    [date('2024-01-02'), int(5), str('b')],
    [date('2024-01-03'), int(2), str('c')],
  ],
);
