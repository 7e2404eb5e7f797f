// The query side of the page: the Cypher card, the path card and the schema cache in the Query
// destination, the results card in the Data destination, and the saved-query store behind them.
// The controller hands in meta-graphs, the session and plain query answers; a run goes out over
// the socket, validation, property lists, count probes and the store over HTTP.
import { build, type Request } from '../wire/builders.js';
import { captureQueryProvenance, type QueryProvenance } from '../charts/provenance.js';
import { mountChartPanel } from '../charts/panel.js';
import { downloadBlob } from '../charts/download.js';
import { element } from '../shell/dom.js';
import type { QueryPort } from './controller-ports.js';
import { QueryCard } from '../shell/panels/query-card.js';
import { QueryResults } from '../shell/panels/query-results.js';
import type { NodeHandle } from '../wire/records.js';
import type { QueryRowReferences, QueryTable } from '../wire/query-table.js';
import type { PanelHosts } from '../shell/workspace-model.js';
import { PathBuilder } from '../query/path.js';
import { probeCount } from '../query/path-probes.js';
import { postJson } from '../query/validate.js';
import { QueryStore } from '../query/store.js';
import { SchemaCache } from '../query/schema.js';
import { validateQuery } from '../query/validate.js';

export interface QueryCardActions {
  send: (request: Request) => string;
  selectHandles: (handles: NodeHandle[]) => void;
  showEntities: (references: QueryRowReferences) => void;
}

export class QueryCards implements QueryPort {
  readonly schema = new SchemaCache();
  readonly card: QueryCard;
  readonly results: QueryResults;
  readonly path: PathBuilder;
  private readonly store = new QueryStore();
  private readonly provenance = new Map<string, QueryProvenance>();

  constructor(hosts: PanelHosts, private readonly actions: QueryCardActions) {
    this.card = new QueryCard(
      hosts.query,
      {
        runQuery: (query, showInGraph, params) => {
          if (query.trim() === '') return;
          this.sendCypher(query, params, showInGraph);
          // Only typed queries enter the recent list: a generated one needs values the list
          // does not keep, so recalled from there it could not run.
          if (Object.keys(params).length === 0) void this.storeCall(() => this.store.recordQuery(query));
        },
        saveQuery: (name, query) => this.storeCall(() => this.store.saveQuery(name, query)),
        deleteQuery: (name) => this.storeCall(() => this.store.deleteQuery(name)),
        validateQuery: (query) => validateQuery(query),
        revealQuery: () => hosts.revealQuery(),
      },
      this.schema,
      () => import('../editor/index.js'),
    );
    const pathSection = element('section', 'trnv-section', undefined, 'path-section');
    pathSection.append(element('h3', 'trnv-section-title', 'Path'));
    hosts.query.append(pathSection);
    this.path = new PathBuilder(pathSection, this.schema, {
      runPath: (query, params) => {
        this.card.load(query, params);
        this.sendCypher(query, params, true);
      },
      copyToEditor: (query, params) => {
        this.card.load(query, params);
        hosts.revealQuery();
      },
      countRows: async (query, params) => {
        const response = await postJson('api/cypher', { query, params, limit: null, as_graph: false });
        let body: unknown = null;
        if (response.ok) body = await response.json().catch(() => null);
        return probeCount(response.status, response.ok, body);
      },
    });
    this.results = new QueryResults(
      hosts.data,
      {
        selectHandles: actions.selectHandles,
        showEntities: actions.showEntities,
        revealData: () => hosts.revealData(),
        download: (blob, filename) => downloadBlob(blob, filename),
      },
      (host, viewChanged) => {
        const panel = mountChartPanel(host, viewChanged);
        return { root: host, showingChart: () => panel.showingChart(), clear: () => panel.clear(), setResult: (table, provenance) => panel.setResult(table, provenance) };
      },
    );
    void this.refreshStore();
  }

  metaGraph(meta: Parameters<QueryPort['metaGraph']>[0]): void {
    this.schema.setMetaGraph(meta);
    this.path.setNodeTypes(meta.nodes.map((node) => node.name));
  }

  session(session: Parameters<QueryPort['session']>[0]): void {
    this.path.setRowCeiling(session.max_query_rows);
  }

  showQueryTable(table: QueryTable): void {
    const provenance = table.request_id === undefined ? null : (this.provenance.get(table.request_id) ?? null);
    this.results.showQueryTable(table, provenance);
  }

  showGraphResult(nodes: number, added: number): void {
    this.results.showGraphResult(nodes, added);
  }

  setRecordSelection(handles: readonly NodeHandle[]): void {
    this.results.setRecordSelection(handles);
  }

  showQueryError(message: string): void {
    this.results.showQueryError(message);
  }

  private sendCypher(query: string, params: Record<string, unknown>, asGraph: boolean): void {
    const request = { ...build.cypher(query, asGraph), params } as Request;
    const id = this.actions.send(request);
    this.provenance.clear();
    if (id !== '') this.provenance.set(id, captureQueryProvenance(id, query, params));
  }

  private async storeCall(call: () => Promise<unknown>): Promise<void> {
    try {
      await call();
    } catch (error) {
      this.card.showQueriesError(error instanceof Error ? error.message : String(error));
      return;
    }
    await this.refreshStore();
  }

  private async refreshStore(): Promise<void> {
    try {
      this.card.showSavedQueries(await this.store.listQueries());
    } catch (error) {
      this.card.showQueriesError(error instanceof Error ? error.message : String(error));
    }
  }
}
