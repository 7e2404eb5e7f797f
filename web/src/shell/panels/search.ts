// The source search: a title search over the whole graph, with hits that are on screen, hits that
// can be loaded into view, and hits without a handle that can only be read.
import type { NodeHandle } from '../../wire/records.js';
import { button, element, grouped, option, setNote } from '../dom.js';
import type { SearchHit, SearchResponse } from '../../wire/replies.js';

/** A search hit with the slot its node holds on screen, or null when it is not loaded. */
export type PlacedHit = SearchHit & { slot: number | null };
export type PlacedSearch = Omit<SearchResponse, 'hits'> & { hits: PlacedHit[] };

export interface SearchActions {
  search: (query: string, nodeType: string | null) => void;
  loadHits: (handles: NodeHandle[]) => void;
  focusHandle: (handle: NodeHandle) => void;
}

export type SlotResolver = (handle: NodeHandle) => number | null;

export function searchStatus(reply: PlacedSearch): { text: string; cut: boolean } {
  const { returned, total, truncated } = reply.bound;
  if (truncated) return { text: `showing ${grouped.format(returned)} of ${grouped.format(total)} hits on ${reply.property}`, cut: true };
  return { text: `${grouped.format(returned)} ${returned === 1 ? 'hit' : 'hits'} on ${reply.property}`, cut: false };
}

/** Hits that are not on screen but can be loaded: they have a handle and no slot. */
export function coldHandles(hits: readonly PlacedHit[]): NodeHandle[] {
  return hits.flatMap((hit) => (hit.slot === null && hit.handle !== null ? [hit.handle] : []));
}

export function hitText(hit: PlacedHit): string {
  return `${hit.label} · ${hit.node_type}${hit.slot === null ? ' (not loaded)' : ''}`;
}

export class SearchPanel {
  private readonly input: HTMLInputElement;
  private readonly typeFilter: HTMLSelectElement;
  private readonly status: HTMLDivElement;
  private readonly results: HTMLDivElement;
  private last: PlacedSearch | null = null;

  constructor(
    body: HTMLElement,
    private readonly actions: SearchActions,
  ) {
    const row = element('div', 'trnv-row');
    this.input = element('input', 'trnv-input', undefined, 'search-input');
    this.input.type = 'search';
    this.input.placeholder = 'title contains…';
    this.input.setAttribute('aria-label', 'Search titles');
    this.input.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter') return;
      event.preventDefault();
      this.run();
    });
    this.typeFilter = element('select', 'trnv-select', undefined, 'search-type');
    this.typeFilter.setAttribute('aria-label', 'Search type');
    this.setNodeTypes([]);
    const run = button('Search', 'search-run');
    run.addEventListener('click', () => this.run());
    row.append(this.input, this.typeFilter, run);
    this.status = element('div', 'trnv-hint', undefined, 'search-status');
    this.status.setAttribute('role', 'status');
    this.results = element('div');
    body.append(row, this.status, this.results);
  }

  private run(): void {
    const nodeType = this.typeFilter.value;
    this.actions.search(this.input.value, nodeType === '' ? null : nodeType);
  }

  setNodeTypes(names: readonly string[]): void {
    const chosen = this.typeFilter.value;
    this.typeFilter.replaceChildren(option('any type', ''), ...names.map((name) => option(name, name)));
    this.typeFilter.value = names.includes(chosen) ? chosen : '';
  }

  show(reply: PlacedSearch): number {
    this.last = { ...reply, hits: reply.hits.map((hit) => ({ ...hit })) };
    const status = searchStatus(reply);
    setNote(this.status, status.text, status.cut ? 'warn' : 'plain');
    const parts: HTMLElement[] = [];
    const cold = coldHandles(reply.hits);
    if (cold.length > 0) {
      const load = button(`load ${grouped.format(cold.length)} into view`, 'search-load', true);
      load.addEventListener('click', () => this.actions.loadHits(cold));
      parts.push(load);
    }
    const list = element('div', 'trnv-hits', undefined, 'search-hits');
    for (const hit of reply.hits) {
      const entry = button(hitText(hit), undefined, true);
      entry.classList.add('trnv-hit');
      const handle = hit.handle;
      if (handle === null) entry.disabled = true;
      else entry.addEventListener('click', () => this.actions.focusHandle(handle));
      list.append(entry);
    }
    parts.push(list);
    this.results.replaceChildren(...parts);
    return reply.hits.length;
  }

  /** The last answer again, every hit's slot looked up anew from its handle. */
  refresh(resolve: SlotResolver): void {
    const last = this.last;
    if (last === null) return;
    this.show({ ...last, hits: last.hits.map((hit) => ({ ...hit, slot: hit.handle === null ? hit.slot : resolve(hit.handle) })) });
  }

  /** The slots of the last hits that are on screen. */
  loadedSlots(): number[] {
    return (this.last?.hits ?? []).flatMap((hit) => (hit.slot === null ? [] : [hit.slot]));
  }
}
