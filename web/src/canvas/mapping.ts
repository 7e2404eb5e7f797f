// The server's explicit per-node appearance, keyed by handle key: handles survive slot
// compaction, so the index never needs a remap.
import type { Rgba } from './appearance.js';
import { handleKey } from '../view/data.js';
import type { NodeHandle } from '../wire/records.js';

export interface AppearanceNode {
  handle: NodeHandle;
  color: Rgba | null;
  radius: number | null;
  color_state: string;
  size_state: string;
}

export interface AppearanceMapping {
  nodes: AppearanceNode[];
}

export class AppearanceMappingIndex {
  private entries = new Map<string, AppearanceNode>();

  /** Replaces the whole index. */
  set(mapping: AppearanceMapping | null | undefined): void {
    this.entries.clear();
    for (const node of Array.isArray(mapping?.nodes) ? mapping.nodes : []) this.entries.set(handleKey(node.handle), node);
  }

  get(handle: NodeHandle | null | undefined): AppearanceNode | undefined {
    return handle ? this.entries.get(handleKey(handle)) : undefined;
  }

  get size(): number {
    return this.entries.size;
  }
}
