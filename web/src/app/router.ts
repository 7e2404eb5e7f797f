// The message router: the socket's frames gathered into completed messages, and each message
// handed to the part of the page it belongs to, strictly one after another on one queue (a
// handler's asynchronous work, the renderer's mount included, ends before the next message
// starts). A private answer that a newer request of its lane has superseded is dropped unseen.
import { debugState } from '../debug.js';
import type { Frame } from '../wire/frames.js';
import { type Completed, ResponseAssembler } from '../wire/protocol.js';
import type { MetaGraphMeta, RevisionConflict, SessionInfo, SharedWireMeta } from '../wire/records.js';
import type { ExpansionPreview, NodeDetail, PropertyStatsResponse, QueryTable, RecordTable, SearchResponse } from '../wire/replies.js';
import type { RequestLedger } from '../wire/requests.js';

/** Where each kind of message goes. */
export interface MessageTargets {
  session(session: SessionInfo): void;
  metaGraph(meta: MetaGraphMeta, points: Float32Array, links: Float32Array): Promise<void>;
  sharedUpdate(wire: SharedWireMeta, points: Float32Array, links: Float32Array): Promise<void>;
  preview(preview: ExpansionPreview): void;
  nodeDetail(detail: NodeDetail): void;
  search(response: SearchResponse): void;
  propertyStats(stats: PropertyStatsResponse): void;
  queryTable(table: QueryTable): void;
  records(table: RecordTable, requestId: string | undefined): void;
  refusal(message: string, requestId: string | undefined, conflict: RevisionConflict | undefined): void;
  /** An error that answers no request: the server speaking of this connection itself. */
  serverError(message: string): void;
}

export class MessageRouter {
  private incoming: Promise<void> = Promise.resolve();
  private assembler = new ResponseAssembler();
  /**
   * The request-less error when it is the latest message of this connection, else null: the
   * server says why it is about to close the socket (it fell too far behind), and the close that
   * follows is then a cut-off, not a lost server.
   */
  lastWord: string | null = null;

  constructor(
    private readonly ledger: RequestLedger,
    private readonly targets: MessageTargets,
    private readonly fail: (message: string) => void,
  ) {}

  /**
   * A new connection starts with a fresh assembler: a message cut off by a close must not merge
   * into the next connection's first.
   */
  reconnected(): void {
    this.assembler = new ResponseAssembler();
    this.lastWord = null;
  }

  /** One decoded frame; a message it completes joins the queue. */
  frame(frame: Frame): void {
    let completed: Completed | null = null;
    try {
      completed = this.assembler.push(frame);
    } catch (error) {
      this.fail(messageOf(error));
    }
    debugState.lastMessageSeq = this.assembler.lastSeq;
    if (completed === null) return;
    const message = completed;
    if (message.kind === 'error' && message.request_id === undefined) {
      // Taken at once, not behind the queue: the close that follows is decided by it, and a
      // page that fell behind may still have many updates queued.
      this.lastWord = message.value;
      this.targets.serverError(message.value);
      return;
    }
    this.lastWord = null;
    this.incoming = this.incoming.then(() => this.route(message)).catch((error: unknown) => this.fail(messageOf(error)));
  }

  async route(message: Completed): Promise<void> {
    if (this.ledger.superseded(message.kind, message.request_id)) return;
    const targets = this.targets;
    switch (message.kind) {
      case 'session':
        return targets.session(message.value);
      case 'meta-graph':
        return targets.metaGraph(message.value.meta, message.value.points, message.value.links);
      case 'shared-update':
        return targets.sharedUpdate(message.value.meta, message.value.points, message.value.links);
      case 'preview':
        return targets.preview(message.value);
      case 'node-detail':
        return targets.nodeDetail(message.value);
      case 'search':
        return targets.search(message.value);
      case 'property-stats':
        return targets.propertyStats(message.value);
      case 'query-table':
        return targets.queryTable(message.value);
      case 'records':
        return targets.records(message.value, message.request_id);
      case 'error':
        return targets.refusal(message.value, message.request_id, message.conflict);
      default:
        return undefined;
    }
  }
}

export function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
