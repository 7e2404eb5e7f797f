// The Cypher card of the Query destination: the query box, the findings of the server's parser,
// the Run button with its "show in graph" flag, and the saved and recent queries. The box starts
// as a plain text area and upgrades itself to the syntax editor when that separately loaded piece
// arrives; everything here talks to the `QueryEditor` contract, so the card keeps working when it
// does not. Only Run and its key chord run anything: a saved or recent query is only loaded.
import { button, element, option, setNote } from '../dom.js';
import type { Diagnostic, SchemaSource } from '../panels.js';
import type { QueryEditor, QueryEditorOptions } from '../../editor/contract.js';
import { KeptParameters, type QueryParams } from './query-params.js';
import { INITIAL_QUERY, recentText, type SavedListing, savedNote } from './query-text.js';

/** The separately loaded syntax editor. */
export interface EditorModule {
  mountCypherEditor(options: QueryEditorOptions): QueryEditor;
}

const NO_SCHEMA: SchemaSource = { labels: () => [], relationshipTypes: () => [], propertiesFor: () => [], onChange: () => undefined };

export interface QueryCardHandlers {
  /** `params` are the values of a generated query still in the box unchanged, else empty. */
  runQuery: (query: string, showInGraph: boolean, params: QueryParams) => void;
  saveQuery: (name: string, query: string) => void | Promise<unknown>;
  deleteQuery: (name: string) => void | Promise<unknown>;
  validateQuery: (query: string) => Promise<Diagnostic[]>;
  revealQuery: () => void;
  prompt?: (message: string, defaultValue: string) => string | null;
}

export function editorLoadNote(error: unknown): string {
  return `plain text box — the syntax editor did not load (${error instanceof Error ? error.message : String(error)})`;
}

class TextAreaEditor implements QueryEditor {
  constructor(readonly area: HTMLTextAreaElement) {}
  value(): string {
    return this.area.value;
  }
  setValue(text: string): void {
    this.area.value = text;
  }
  focus(): void {
    this.area.focus();
  }
}

export class QueryCard {
  readonly root = element('section', 'trnv-section', undefined, 'cypher-section');
  private readonly host = element('div', 'trnv-editor', undefined, 'query-editor');
  private readonly note = element('div', 'trnv-hint', 'loading the syntax editor…', 'editor-note');
  private readonly findings = element('div', 'trnv-diagnostics', undefined, 'editor-diagnostics');
  private readonly asGraph = element('input', 'trnv-checkbox', undefined, 'query-as-graph');
  private readonly savedList = element('select', 'trnv-select', undefined, 'saved-list');
  private readonly savedNoteLine = element('div', 'trnv-hint', '', 'saved-note');
  private readonly history = element('div', 'trnv-history', undefined, 'query-history');
  private editor: QueryEditor;
  private saved = new Map<string, string>();
  private readonly kept = new KeptParameters();

  constructor(
    container: HTMLElement,
    private readonly handlers: QueryCardHandlers,
    private readonly schema: SchemaSource | null,
    loadEditor: (() => Promise<EditorModule>) | null,
  ) {
    const area = element('textarea', 'trnv-textarea', undefined, 'query-input');
    area.rows = 4;
    area.spellcheck = false;
    area.value = INITIAL_QUERY;
    area.setAttribute('aria-label', 'Cypher query');
    area.addEventListener('keydown', (event) => {
      if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
        event.preventDefault();
        this.run();
      }
    });
    this.editor = new TextAreaEditor(area);
    this.host.append(area);

    const run = button('Run', 'query-run');
    run.addEventListener('click', () => this.run());
    this.asGraph.type = 'checkbox';
    const graphLabel = element('label', 'trnv-checkbox');
    graphLabel.append(this.asGraph, ' show in graph');
    const runRow = element('div', 'trnv-row');
    runRow.append(run, graphLabel);

    this.savedList.setAttribute('aria-label', 'saved queries');
    this.savedList.append(option('saved (0)', ''));
    this.savedList.addEventListener('change', () => {
      const query = this.saved.get(this.savedList.value);
      if (query !== undefined) this.recall(query);
    });
    const save = button('save', 'query-save', true);
    save.addEventListener('click', () => this.save());
    const forget = button('forget', 'query-delete', true);
    forget.addEventListener('click', () => {
      const name = this.savedList.value;
      if (name !== '') void this.handlers.deleteQuery(name);
    });
    const savedRow = element('div', 'trnv-row');
    savedRow.append(this.savedList, save, forget);

    this.root.append(element('h3', 'trnv-section-title', 'Cypher'), this.host, this.note, this.findings, runRow, savedRow, this.savedNoteLine, this.history);
    container.append(this.root);
    if (loadEditor === null) this.note.remove();
    else void this.upgrade(loadEditor);
  }

  get query(): QueryEditor {
    return this.editor;
  }

  /**
   * Puts a query in the box without moving focus or destination; a generated query comes with
   * the values of its parameters, which Run sends while the box holds that text unchanged.
   */
  load(query: string, params: QueryParams | null = null): void {
    this.editor.setValue(query);
    this.kept.load(this.editor.value(), params);
  }

  showSavedQueries(listing: SavedListing): void {
    const chosen = this.savedList.value;
    this.saved = new Map(listing.saved.map((entry) => [entry.name, entry.query]));
    this.savedList.replaceChildren(option(`saved (${listing.saved.length})`, ''), ...listing.saved.map((entry) => option(entry.name, entry.name)));
    this.savedList.value = this.saved.has(chosen) ? chosen : '';
    setNote(this.savedNoteLine, savedNote(listing), 'plain');
    this.history.replaceChildren(
      ...listing.history.map((entry) => {
        const hit = button(recentText(entry.query), undefined);
        hit.classList.add('trnv-hit');
        hit.title = entry.query;
        hit.addEventListener('click', () => this.recall(entry.query));
        return hit;
      }),
    );
  }

  showQueriesError(message: string): void {
    setNote(this.savedNoteLine, message, 'error');
  }

  private showFindings(list: readonly Diagnostic[]): void {
    this.findings.replaceChildren(
      ...list.map((finding) =>
        element('div', finding.severity === 'error' ? 'trnv-error' : 'trnv-warn', finding.message.split('\n')[0] ?? '', `editor-${finding.severity}`),
      ),
    );
  }

  private run(): void {
    const query = this.editor.value();
    this.handlers.runQuery(query, this.asGraph.checked, this.kept.take(query));
  }

  private recall(query: string): void {
    this.handlers.revealQuery();
    this.editor.setValue(query);
    this.kept.load(query);
    this.editor.focus();
  }

  private save(): void {
    const query = this.editor.value().trim();
    if (query === '') return;
    const ask = this.handlers.prompt ?? ((message: string, value: string) => globalThis.prompt(message, value));
    const name = ask('Save this query as:', this.savedList.value)?.trim() ?? '';
    if (name === '') return;
    void this.handlers.saveQuery(name, query);
  }

  private async upgrade(loadEditor: () => Promise<EditorModule>): Promise<void> {
    let module: EditorModule;
    try {
      module = await loadEditor();
    } catch (error) {
      setNote(this.note, editorLoadNote(error), 'warn');
      return;
    }
    const doc = this.editor.value();
    this.host.replaceChildren();
    this.editor = module.mountCypherEditor({
      parent: this.host,
      doc,
      onRun: () => this.run(),
      schema: this.schema ?? NO_SCHEMA,
      validate: (query) => this.handlers.validateQuery(query),
      onDiagnostics: (list) => this.showFindings(list),
    });
    this.note.remove();
  }
}
