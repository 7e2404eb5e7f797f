// This browser's exploration trail: the view-changing actions this page asked for and the server
// accepted, newest first, at most 20.
//
//   trail.begin(generation);                 // a session began (also after a reconnect)
//   trail.request(id, request, target);      // every request sent; target is the slot's label
//   trail.refuse(id);                        // the request was answered with an error
//   trail.acknowledge(meta, admitted, removed);  // a shared update arrived
//
// A request waits under its id until the shared update that carries that id; only then does it
// become an entry, with the numbers the update reports. Entries live as long as the session: a
// reconnect keeps them, a new generation or a reset empties the list.
import { element } from '../shell/dom.js';
import type { Request } from '../wire/builders.js';
import type { BoundInfo, SharedWireMeta } from '../wire/records.js';

export const MAX_TRAIL_ENTRIES = 20;
const RESET_TITLE = 'Reset exploration';

/** The request kinds the trail records beside the ones the client's builders make. */
export type TrailRequest = Request | { type: 'reset' };

/** The title of a request the trail records, or null for the kinds it ignores. */
export function trailTitle(request: TrailRequest, target: string | null): string | null {
  switch (request.type) {
    case 'expand':
      return `Expand ${target ?? `slot ${request.slot}`} · ${request.direction} · ${request.relationship || 'all relationships'}`;
    case 'collapse':
      return `Collapse ${target ?? `slot ${request.slot}`}`;
    case 'browse-type':
      return `Browse ${request.node_type} instances`;
    case 'load-nodes':
      return `Load ${request.handles.length} source node references`;
    case 'load-entities':
      return `Load ${request.nodes.length} node and ${request.relationships.length} relationship references`;
    case 'cypher':
      return request.as_graph ? 'Query graph' : null;
    case 'reset':
      return RESET_TITLE;
    default:
      return null;
  }
}

function omitted(bound: BoundInfo | undefined): number {
  if (!bound || !bound.truncated) return 0;
  return Math.max(0, bound.total - bound.returned);
}

/** One entry: the title, what entered and left the view, and what the server's bounds left out. */
export function trailEntry(title: string, lastSlice: SharedWireMeta['snapshot']['last_slice'], admitted: number, removed: number): string {
  const nodes = lastSlice?.bound;
  const relations = omitted(lastSlice?.link_bound);
  const atLeast = nodes?.truncated ? 'at least ' : '';
  const tail = relations > 0 ? ` · up to ${relations} relationships omitted` : '';
  return `${title} · ${admitted} admitted · ${removed} removed · ${atLeast}${omitted(nodes)} nodes omitted${tail}`;
}

/** The trail's state without the page: pending titles by request id and the entries. */
export class TrailLog {
  private readonly pending = new Map<string, string>();
  private entries: string[] = [];
  private generation: string | null = null;

  /** The entries, newest first. */
  get texts(): readonly string[] {
    return this.entries;
  }

  /** Returns whether the entries changed. */
  begin(generation: string): boolean {
    this.pending.clear();
    const changed = generation !== this.generation && this.entries.length > 0;
    if (generation !== this.generation) this.entries = [];
    this.generation = generation;
    return changed;
  }

  request(id: string, request: TrailRequest, target: string | null): void {
    const title = trailTitle(request, target);
    if (title !== null) this.pending.set(id, title);
  }

  refuse(id: string | undefined): void {
    if (id !== undefined) this.pending.delete(id);
  }

  /** Returns whether an entry was added. */
  acknowledge(meta: Pick<SharedWireMeta, 'request_id' | 'snapshot'>, admitted: number, removed: number): boolean {
    const id = meta.request_id;
    if (id === null || id === undefined) return false;
    const title = this.pending.get(id);
    if (title === undefined) return false;
    this.pending.delete(id);
    if (title === RESET_TITLE) this.entries = [];
    this.entries = [trailEntry(title, meta.snapshot.last_slice, admitted, removed), ...this.entries].slice(0, MAX_TRAIL_ENTRIES);
    return true;
  }
}

/** The trail as the inspector shows it: a collapsed block with a numbered list, newest first. */
export class ExplorationTrail {
  readonly root: HTMLDetailsElement;
  readonly log = new TrailLog();
  private readonly list: HTMLOListElement;

  constructor(host: HTMLElement) {
    this.root = element('details', 'trnv-trail', undefined, 'trail');
    this.list = element('ol', 'trnv-trail-list', undefined, 'trail-list');
    this.root.append(element('summary', undefined, 'This browser’s exploration trail'), this.list);
    host.append(this.root);
    this.draw();
  }

  begin(generation: string): void {
    if (this.log.begin(generation)) this.draw();
  }

  request(id: string, request: TrailRequest, target: string | null): void {
    this.log.request(id, request, target);
  }

  refuse(id: string | undefined): void {
    this.log.refuse(id);
  }

  acknowledge(meta: Pick<SharedWireMeta, 'request_id' | 'snapshot'>, admitted: number, removed: number): void {
    if (this.log.acknowledge(meta, admitted, removed)) this.draw();
  }

  private draw(): void {
    this.list.replaceChildren(...this.log.texts.map((text) => element('li', 'trnv-trail-entry', text, 'trail-entry')));
    this.list.toggleAttribute('data-empty', this.log.texts.length === 0);
  }
}
