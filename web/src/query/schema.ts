// What the client knows of the graph's schema: the node labels and relationship types of the
// meta-graph, the hops a path can take from each type, and each label's property names, fetched
// lazily (once per label) from the property statistics of the JSON API.
//
// Hop lists are rebuilt with every meta-graph and are the same list objects until the next one,
// so a picker can tell cheaply whether its entries changed. The property map is never cleared:
// a label's properties are asked for at most once per page, or again after a network failure.
import type { MetaGraphMeta } from '../wire/records.js';
import type { SchemaSource } from '../shell/panels.js';
import { type Fetcher, postJson } from './validate.js';

export type HopDirection = 'out' | 'in' | 'both';

/** One way to leave a node type. */
export interface Hop {
  name: string;
  direction: HopDirection;
  otherType: string;
  count: number;
}

type MetaGraphShape = Pick<MetaGraphMeta, 'nodes' | 'edges'>;

const NO_HOPS: readonly Hop[] = Object.freeze([]);

function addHop(list: Hop[], hop: Hop): void {
  const same = list.find((entry) => entry.name === hop.name && entry.otherType === hop.otherType);
  if (same === undefined) {
    list.push(hop);
  } else if (same.direction !== hop.direction) {
    same.direction = 'both';
    same.count += hop.count;
  }
}

/** Every type's hops, most-travelled first. */
export function buildHops(meta: MetaGraphShape): Map<string, Hop[]> {
  const names = new Map<number, string>();
  for (const node of meta.nodes) names.set(node.slot, node.name);
  const hops = new Map<string, Hop[]>();
  const listOf = (type: string): Hop[] => {
    let list = hops.get(type);
    if (list === undefined) hops.set(type, (list = []));
    return list;
  };
  for (const edge of meta.edges) {
    const source = names.get(edge.source_slot);
    const target = names.get(edge.target_slot);
    if (source === undefined || target === undefined) continue;
    if (source === target) {
      addHop(listOf(source), { name: edge.name, direction: 'both', otherType: source, count: edge.count });
      continue;
    }
    addHop(listOf(source), { name: edge.name, direction: 'out', otherType: target, count: edge.count });
    addHop(listOf(target), { name: edge.name, direction: 'in', otherType: source, count: edge.count });
  }
  // Array sort is stable: hops equal in count and name keep the order they were added in.
  for (const list of hops.values()) list.sort((a, b) => b.count - a.count || a.name.localeCompare(b.name));
  return hops;
}

export class SchemaCache implements SchemaSource {
  private labelNames: string[] = [];
  private relationshipNames: string[] = [];
  private hops = new Map<string, Hop[]>();
  private readonly properties = new Map<string, string[]>();
  private readonly inFlight = new Set<string>();
  private readonly listeners: Array<() => void> = [];

  constructor(private readonly fetcher?: Fetcher) {}

  setMetaGraph(meta: MetaGraphShape): void {
    this.labelNames = meta.nodes.map((node) => node.name);
    this.relationshipNames = [...new Set(meta.edges.map((edge) => edge.name))].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
    this.hops = buildHops(meta);
    this.notify();
  }

  labels(): string[] {
    return this.labelNames;
  }

  relationshipTypes(): string[] {
    return this.relationshipNames;
  }

  hopsFrom(label: string): readonly Hop[] {
    return this.hops.get(label) ?? NO_HOPS;
  }

  propertiesFor(label: string): string[] {
    const known = this.properties.get(label);
    if (known !== undefined) return known;
    void this.fetchProperties(label);
    return [];
  }

  onChange(listener: () => void): void {
    this.listeners.push(listener);
  }

  private notify(): void {
    for (const listener of this.listeners) listener();
  }

  private async fetchProperties(label: string): Promise<void> {
    if (this.inFlight.has(label)) return;
    this.inFlight.add(label);
    try {
      const response = await postJson('api/property-stats', { node_type: label }, this.fetcher);
      if (!response.ok) {
        this.properties.set(label, []);
        return;
      }
      const answer = (await response.json()) as { properties?: Array<{ name?: unknown }> } | null;
      const list = Array.isArray(answer?.properties) ? answer.properties : [];
      this.properties.set(label, list.flatMap((entry) => (typeof entry?.name === 'string' ? [entry.name] : [])));
      this.notify();
    } catch {
      // A lost connection caches nothing: the next use asks again.
    } finally {
      this.inFlight.delete(label);
    }
  }
}
