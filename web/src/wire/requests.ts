// Request ids, lanes and pending mutations: which answers this page still waits for. A request
// id is "browser-" + the page's nonce + "-" + a serial counting from 1. A read-only kind keeps
// only its latest request per lane, so an older answer of the same lane is dropped unseen; a
// view-changing kind waits for the shared update or the refusal that carries its id.
import { REPLY_OF_KIND, REQUEST_KINDS, VIEW_CHANGING_KINDS } from '../generated/request-kinds.js';
import type { Request } from './builders.js';
import { messageKind } from './protocol.js';
import type { RevisionStamp } from './records.js';

/**
 * The message kind each private lane answers with, and the lane it belongs to: every kind that
 * does not change the view is a lane of its own, named after the kind.
 */
const LANE_OF_REPLY: ReadonlyMap<string, string> = new Map(
  REQUEST_KINDS.filter((kind) => !VIEW_CHANGING_KINDS.has(kind)).flatMap((kind) => {
    const reply = messageKind(REPLY_OF_KIND[kind]);
    return reply === undefined ? [] : [[reply, kind] as const];
  }),
);

/** The kinds that change the shared view; a cypher request also does when it asks for the graph. */
export function isMutation(request: Request): boolean {
  return (VIEW_CHANGING_KINDS as ReadonlySet<string>).has(request.type) || (request.type === 'cypher' && request.as_graph === true);
}

export interface Outgoing {
  id: string;
  mutation: boolean;
  /** The JSON text written to the socket. */
  text: string;
}

/** What an error frame names, once the ledger has looked at its id. */
export type Refusal = { drop: true } | { drop: false; kind: string | null; shared: boolean };

export class RequestLedger {
  private serial = 0;
  readonly privateRequests = new Map<string, string>();
  readonly pendingShared = new Map<string, string>();

  constructor(readonly prefix: string) {}

  /** Stamps a request: its id, and "expected" as the held stamp for a mutation, else null. */
  issue(request: Request, stamp: RevisionStamp | null): Outgoing {
    this.serial += 1;
    const id = `${this.prefix}-${this.serial}`;
    const mutation = isMutation(request);
    if (!mutation || request.type === 'cypher') this.privateRequests.set(request.type, id);
    if (mutation) this.pendingShared.set(id, request.type);
    const text = JSON.stringify({ ...request, request_id: id, expected: mutation ? stamp : null });
    return { id, mutation, text };
  }

  latest(lane: string): string | undefined {
    return this.privateRequests.get(lane);
  }

  /** A lane's reply is stale when a newer request of that lane has been sent since. */
  superseded(kind: string, requestId: string | undefined): boolean {
    const lane = LANE_OF_REPLY.get(kind);
    if (lane === undefined || requestId === undefined) return false;
    return this.privateRequests.get(lane) !== requestId;
  }

  /** The acknowledged kind of a shared update's request id, forgotten once taken. */
  acknowledge(requestId: string | null | undefined): string | null {
    if (requestId === null || requestId === undefined) return null;
    const kind = this.pendingShared.get(requestId);
    if (kind === undefined) return null;
    this.pendingShared.delete(requestId);
    return kind;
  }

  /**
   * Looks up a refusal. An id that is neither a pending mutation nor the latest of any private
   * lane is dropped: a superseded request, or one this page never sent.
   */
  refusal(requestId: string | undefined): Refusal {
    if (requestId === undefined) return { drop: false, kind: null, shared: false };
    const kind = this.pendingShared.get(requestId);
    if (kind !== undefined) {
      this.pendingShared.delete(requestId);
      return { drop: false, kind, shared: true };
    }
    for (const [lane, id] of this.privateRequests) if (id === requestId) return { drop: false, kind: lane, shared: false };
    return { drop: true };
  }
}
