// Selection keys: two selections are the same when they name the same nodes and types, whatever
// their order and however often a reference repeats.
import type { ViewReference } from '../wire/records.js';

/** "type:{name}" or "node:{generation}:{node_id}", distinct and sorted, as JSON text. */
export function selectionKey(references: readonly ViewReference[]): string {
  const keys = new Set(
    references.map((reference) =>
      reference.kind === 'type' ? `type:${reference.name}` : `node:${reference.handle.generation}:${reference.handle.node_id}`,
    ),
  );
  return JSON.stringify([...keys].sort());
}
