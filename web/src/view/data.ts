// A node's identity in every map of the client: its session generation and node index, so that
// a handle of another session never matches.
import type { NodeHandle } from '../wire/records.js';

export function handleKey(handle: NodeHandle): string {
  return `${handle.generation}:${handle.node_id}`;
}
