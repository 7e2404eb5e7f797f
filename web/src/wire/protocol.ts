// Messages of the WebSocket channel: the frames of one server message gathered into a completed,
// typed message. A message is one JSON frame (first) and, for the meta-graph and shared updates,
// POINTS and LINKS array chunks; its last frame is terminal (frames.ts reads one frame).
import { MessageType } from '../generated/protocol-constants.js';
import { REVISION_CONFLICT_CODE } from '../generated/wire-types.js';
import { type Frame, ProtocolError } from './frames.js';
import type { MetaGraphMeta, RevisionConflict, SessionInfo, SharedWireMeta } from './records.js';
import type {
  ExpansionPreview,
  FieldDetailResponse,
  NodeDetail,
  PropertyStatsResponse,
  QueryTable,
  RecordTable,
  SearchResponse,
} from './replies.js';

export interface GraphArrays<M> {
  meta: M;
  /** Two f32 per slot (x, y) in server space; NaN for an absent slot. */
  points: Float32Array;
  /** f32 pairs (source slot, target slot). */
  links: Float32Array;
}

interface CompletedBase {
  /** The request this message answers, when it carried one. */
  request_id?: string;
}

export type Completed = CompletedBase &
  (
    | { kind: 'shared-update'; value: GraphArrays<SharedWireMeta> }
    | { kind: 'meta-graph'; value: GraphArrays<MetaGraphMeta> }
    | { kind: 'session'; value: SessionInfo }
    | { kind: 'query-table'; value: QueryTable }
    | { kind: 'records'; value: RecordTable }
    | { kind: 'field-detail'; value: FieldDetailResponse }
    | { kind: 'preview'; value: ExpansionPreview }
    | { kind: 'node-detail'; value: NodeDetail }
    | { kind: 'search'; value: SearchResponse }
    | { kind: 'property-stats'; value: PropertyStatsResponse }
    | { kind: 'error'; value: string; conflict?: RevisionConflict }
  );

interface Chunk {
  offset: number;
  bytes: Uint8Array;
}

// The JSON message types and the slot each fills.
const jsonKinds = new Map<number, string>([
  [MessageType.SHARED_UPDATE, 'shared-update'],
  [MessageType.META_GRAPH_META, 'meta-graph'],
  [MessageType.SESSION_INFO, 'session'],
  [MessageType.QUERY_TABLE, 'query-table'],
  [MessageType.EXPANSION_PREVIEW, 'preview'],
  [MessageType.NODE_DETAIL, 'node-detail'],
  [MessageType.SEARCH_RESULT, 'search'],
  [MessageType.PROPERTY_STATS, 'property-stats'],
  [MessageType.RECORDS, 'records'],
  [MessageType.FIELD_DETAIL, 'field-detail'],
]);

/** The completed kind of a JSON message code, or undefined for a chunk or an error. */
export function messageKind(code: number): string | undefined {
  return jsonKinds.get(code);
}

// After an error and the two graph kinds, the order in which a finished message is classified.
const plainOrder = [
  'records',
  'field-detail',
  'query-table',
  'preview',
  'node-detail',
  'search',
  'property-stats',
  'session',
] as const;

const utf8 = new TextDecoder('utf-8');

/**
 * Places array chunks by the offset in their headers, never by arrival: frames that arrive out
 * of order still give the right array, and bytes no chunk covered stay zero.
 */
export function joinChunks(chunks: readonly Chunk[]): Float32Array {
  let length = 0;
  for (const chunk of chunks) length = Math.max(length, chunk.offset + chunk.bytes.byteLength);
  const bytes = new Uint8Array(length);
  for (const chunk of chunks) bytes.set(chunk.bytes, chunk.offset);
  return new Float32Array(bytes.buffer, 0, Math.floor(length / 4));
}

/** The state of the message being received. One per connection. */
export class ResponseAssembler {
  lastSeq = -1;
  private requestId: string | undefined = undefined;
  private slots = new Map<string, unknown>();
  private error: string | undefined = undefined;
  private conflict: RevisionConflict | undefined = undefined;
  private errorRequestId: string | undefined = undefined;
  private points: Chunk[] = [];
  private links: Chunk[] = [];

  /** Feeds one frame; returns the completed message when this frame ended one. */
  push(frame: Frame): Completed | null {
    this.lastSeq = frame.seq;
    const kind = jsonKinds.get(frame.msgType);
    if (kind !== undefined || frame.msgType === MessageType.ERROR) {
      // The decode point: a JSON payload becomes the record its message type names.
      const parsed: unknown = JSON.parse(utf8.decode(frame.payload));
      const record = parsed as Record<string, unknown>;
      this.requestId = textOrUndefined(record?.request_id);
      if (kind !== undefined) {
        this.slots.set(kind, record);
      } else {
        this.error = String(record?.message ?? '');
        this.errorRequestId = textOrUndefined(record?.request_id);
        this.conflict = record?.code === REVISION_CONFLICT_CODE ? (parsed as RevisionConflict) : undefined;
      }
    } else if (frame.msgType === MessageType.POINTS || frame.msgType === MessageType.LINKS) {
      // The received buffer belongs to the socket: the chunk is copied, once.
      const chunk = { offset: frame.payloadOffset, bytes: frame.payload.slice() };
      (frame.msgType === MessageType.POINTS ? this.points : this.links).push(chunk);
    } else {
      throw new ProtocolError(`unknown message type ${frame.msgType}`);
    }
    if (!frame.terminal) return null;
    try {
      return this.classify();
    } finally {
      this.clear();
    }
  }

  private classify(): Completed {
    const withId = <T extends Completed>(completed: T): T => {
      if (this.requestId !== undefined) completed.request_id = this.requestId;
      return completed;
    };
    // A message that carries a failure and a partial payload is a failure: its payload is not shown.
    if (this.error !== undefined) {
      const completed: Completed = { kind: 'error', value: this.error };
      if (this.conflict !== undefined) completed.conflict = this.conflict;
      if (this.errorRequestId !== undefined) completed.request_id = this.errorRequestId;
      return completed;
    }
    const shared = this.slots.get('shared-update');
    if (shared !== undefined) {
      return withId({
        kind: 'shared-update',
        value: { meta: shared as SharedWireMeta, points: joinChunks(this.points), links: joinChunks(this.links) },
      });
    }
    const meta = this.slots.get('meta-graph');
    if (meta !== undefined) {
      return withId({
        kind: 'meta-graph',
        value: { meta: meta as MetaGraphMeta, points: joinChunks(this.points), links: joinChunks(this.links) },
      });
    }
    for (const kind of plainOrder) {
      const value = this.slots.get(kind);
      if (value !== undefined) return withId({ kind, value } as Completed);
    }
    throw new ProtocolError('a response ended without carrying anything');
  }

  private clear(): void {
    this.requestId = undefined;
    this.slots.clear();
    this.error = undefined;
    this.conflict = undefined;
    this.errorRequestId = undefined;
    this.points = [];
    this.links = [];
  }
}

function textOrUndefined(value: unknown): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

/**
 * FNV-1a 32-bit over the array's bytes in memory order, as 8 lowercase hex digits. It detects
 * changed positions; it is no security measure.
 */
export function fnv1a(values: Float32Array): string {
  const bytes = new Uint8Array(values.buffer, values.byteOffset, values.byteLength);
  let hash = 0x811c9dc5;
  for (let i = 0; i < bytes.length; i++) {
    hash ^= bytes[i]!;
    hash = Math.imul(hash, 0x01000193) >>> 0;
  }
  return hash.toString(16).padStart(8, '0');
}
