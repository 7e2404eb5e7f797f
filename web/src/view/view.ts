// The client's half of the slot space. The server owns the slot numbers: a slot is at once a
// node's identity in the shared view, its index in the renderer's point arrays and the number
// every request uses, so nothing here translates one. Three rules: positions are written into
// place, never rebuilt around a change; a tombstone is a NaN position, never a removed element
// (removing one would renumber every slot after it); and the view never infers that slots moved,
// it only takes what the server sends.
import type { GraphSliceMeta, MetaGraphMeta, NodeHandle, ViewEdge } from '../wire/records.js';

export interface SlotLabel {
  text: string;
  /** Capability flags of a type node ("ts", "geo", "loc", "vec"); empty for an instance. */
  badges: string[];
  /** Member count of a type node; 1 for an instance. */
  weight: number;
  isType: boolean;
  supporting: boolean;
  handle: NodeHandle | null;
  /** The engine's node index: what requests name a node by. */
  nodeId: number | null;
  /** The node's own "id" field value, which generated queries need. */
  nodeKey: unknown;
  nodeType: string | null;
}

// The unordered pair's key: the width channel answers how much traffic runs between two types,
// whatever its direction.
function pairKey(a: number, b: number): string {
  return a <= b ? `${a}:${b}` : `${b}:${a}`;
}

export class SlotView {
  positions = new Float32Array(0);
  links = new Float32Array(0);
  edges: ViewEdge[] = [];
  labels = new Map<number, SlotLabel>();
  slotOfNode = new Map<number, number>();
  tombstones = new Set<number>();
  typeLinkEdges = new Map<string, number>();

  get slotCount(): number {
    return this.positions.length / 2;
  }
  get tombstoneCount(): number {
    return this.tombstones.size;
  }
  get liveCount(): number {
    return this.slotCount - this.tombstoneCount;
  }
  get namedCount(): number {
    return this.labels.size;
  }
  get linkCount(): number {
    return this.links.length / 2;
  }

  label(slot: number): SlotLabel | undefined {
    return this.labels.get(slot);
  }

  liveSlots(): number[] {
    return [...this.labels.keys()].sort((a, b) => a - b);
  }

  /** Only a handle of the labelled node's own generation resolves: an earlier session's never does. */
  slotForHandle(handle: NodeHandle): number | undefined {
    const slot = this.slotOfNode.get(handle.node_id);
    if (slot === undefined) return undefined;
    const held = this.labels.get(slot)?.handle;
    return held && held.generation === handle.generation ? slot : undefined;
  }

  typeLinkWeight(a: number, b: number): number {
    return this.typeLinkEdges.get(pairKey(a, b)) ?? 0;
  }

  setMetaGraph(meta: MetaGraphMeta, points: Float32Array, links: Float32Array): void {
    this.positions = Float32Array.from(points);
    this.links = Float32Array.from(links);
    this.edges = [];
    this.labels.clear();
    this.slotOfNode.clear();
    this.tombstones.clear();
    this.typeLinkEdges.clear();
    for (const node of meta.nodes) {
      this.labels.set(node.slot, {
        text: node.name,
        badges: [...node.capabilities],
        weight: node.count,
        isType: true,
        supporting: node.supporting,
        handle: null,
        nodeId: null,
        nodeKey: null,
        nodeType: node.name,
      });
    }
    for (const edge of meta.edges) {
      const key = pairKey(edge.source_slot, edge.target_slot);
      this.typeLinkEdges.set(key, (this.typeLinkEdges.get(key) ?? 0) + edge.count);
    }
  }

  applySlice(slice: GraphSliceMeta, points: Float32Array, links: Float32Array): void {
    this.splice(slice.first_slot, points);
    for (const node of slice.nodes) {
      this.labels.set(node.slot, {
        // A display fallback only: the server sends the empty title it found.
        text: node.title !== '' ? node.title : `${node.node_type} ${node.node_id}`,
        badges: [],
        weight: 1,
        isType: false,
        supporting: false,
        handle: node.handle,
        nodeId: node.node_id,
        nodeKey: node.key ?? null,
        nodeType: node.node_type,
      });
      this.slotOfNode.set(node.node_id, node.slot);
      this.tombstones.delete(node.slot);
    }
    for (const slot of slice.tombstones) {
      const nodeId = this.labels.get(slot)?.nodeId;
      if (nodeId !== null && nodeId !== undefined && this.slotOfNode.get(nodeId) === slot) {
        this.slotOfNode.delete(nodeId);
      }
      this.labels.delete(slot);
      this.tombstones.add(slot);
      // The array index is the slot, so the hole stays a hole.
      if (2 * slot + 1 >= this.positions.length) this.splice(slot, new Float32Array([NaN, NaN]));
      this.positions[2 * slot] = NaN;
      this.positions[2 * slot + 1] = NaN;
    }
    this.links = Float32Array.from(links);
    this.edges = [...slice.edges];
  }

  /**
   * A shared update's points cover the whole slot space from slot 0 and its slots are already
   * compacted, so the view ends up exactly as the server describes it.
   */
  replaceSnapshot(meta: MetaGraphMeta, slice: GraphSliceMeta, points: Float32Array, links: Float32Array): void {
    this.setMetaGraph(meta, points, links);
    this.applySlice(slice, points, links);
  }

  /**
   * A splice, not a replacement: a layout computed before a change this client already applied
   * leaves the newer slots beyond its end alone; the next layout covers them.
   */
  applyLayout(points: Float32Array): void {
    this.splice(0, points);
  }

  private splice(slot: number, points: Float32Array): void {
    const needed = 2 * slot + points.length;
    if (needed > this.positions.length) {
      const grown = new Float32Array(needed);
      grown.set(this.positions);
      this.positions = grown;
    }
    this.positions.set(points, 2 * slot);
  }
}
