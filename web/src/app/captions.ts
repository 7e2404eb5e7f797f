// The caption reader: which property captions each node type, and that property's values for the
// instance nodes on screen, read with the socket's "records" requests. A type takes the shared
// caption property when the view names one, else the candidate its property statistics offer.
//
// Reads go one page at a time on one line, each waiting for its RECORDS answer (or refusal)
// before the next is sent, so the records lane's "latest request wins" never drops a page of
// another type. A newer choice or revision cancels an older read by token; a page read from
// another revision than the one held is dropped; a closed socket ends the read in flight.
import type { SharedState } from '../view/shared.js';
import type { SlotView } from '../view/view.js';
import { build, type Request } from '../wire/builders.js';
import type { NodeHandle, SharedSnapshotMeta } from '../wire/records.js';
import type { PropertyStatsResponse, RecordTable } from '../wire/replies.js';

/** The handles one records request names, and the rows one page holds at most. */
export const CAPTION_PAGE = 500;

/** What the caption reader asks of the page. */
export interface CaptionHost {
  readonly view: SlotView;
  readonly gate: SharedState;
  send(request: Request): string;
  connected(): boolean;
  redraw(): Promise<void>;
  fail(message: string): void;
}

interface Waiting {
  id: string;
  settle(table: RecordTable | null): void;
  refuse(message: string): void;
}

export class CaptionReader {
  private readonly captionByType = new Map<string, string | null>();
  private captionValues = new Map<number, string>();
  private readonly valueTokens = new Map<string, number>();
  private line: Promise<unknown> = Promise.resolve();
  private waiting: Waiting | null = null;

  constructor(private readonly host: CaptionHost) {}

  /** The caption drawn for a slot, when its value has been read. */
  caption(slot: number): string | undefined {
    return this.captionValues.get(slot);
  }

  /** The property that captions a type, or null. */
  propertyOf(type: string): string | null {
    return this.captionByType.get(type) ?? null;
  }

  /** A type's property statistics arrived: it takes the shared property, else its candidate. */
  adopt(type: string, stats: PropertyStatsResponse): void {
    const shared = this.host.gate.snapshot?.caption_by ?? null;
    if (shared) {
      this.captionByType.set(type, shared);
      void this.requestValues(shared, type);
      return;
    }
    if (this.captionByType.has(type)) return;
    const candidate = typeof stats.caption_candidate === 'string' ? stats.caption_candidate : null;
    this.captionByType.set(type, candidate);
    if (candidate !== null) void this.requestValues(candidate, type);
  }

  /** A new snapshot was accepted: every read begun before it is cancelled. */
  revisionMoved(): void {
    for (const key of this.valueTokens.keys()) this.valueTokens.set(key, (this.valueTokens.get(key) ?? 0) + 1);
  }

  /** The snapshot's caption property: a change (or new nodes) clears the values read so far. */
  applySnapshot(snapshot: SharedSnapshotMeta, previous: SharedSnapshotMeta | null, topologyChanged: boolean, typesOnScreen: () => string[]): void {
    const captionChanged = topologyChanged || (previous?.caption_by ?? null) !== (snapshot.caption_by ?? null);
    if (!captionChanged) return;
    this.captionValues = new Map();
    // A choice the view moved away from is a decision too: null brings the stored titles back,
    // and statistics arriving later must not put the old property back in its place.
    const shared = snapshot.caption_by ?? null;
    if (shared !== null || shared !== (previous?.caption_by ?? null)) for (const type of typesOnScreen()) this.captionByType.set(type, shared);
  }

  /** Reads again every type's property, after a shared update. */
  refetch(): void {
    for (const [type, property] of this.captionByType) if (property) void this.requestValues(property, type);
  }

  /** Reads one property's values for the instances of a type (every instance for null). */
  async requestValues(property: string, type: string | null): Promise<void> {
    const key = `caption:${type ?? '*'}`;
    const token = (this.valueTokens.get(key) ?? 0) + 1;
    this.valueTokens.set(key, token);
    const current = () => this.valueTokens.get(key) === token;
    const handles: NodeHandle[] = [];
    for (const label of this.host.view.labels.values()) if (label.handle && (type === null || label.nodeType === type)) handles.push(label.handle);
    const stamp = this.host.gate.stamp();
    try {
      for (let start = 0; start < handles.length; start += CAPTION_PAGE) {
        const group = handles.slice(start, start + CAPTION_PAGE);
        let offset: number | null = 0;
        while (offset !== null) {
          if (!current()) return;
          const table = await this.ask(build.records(group, property, offset, CAPTION_PAGE));
          if (table === null || !current()) return;
          if (stamp !== null && !this.host.gate.matches(table.stamp)) return;
          for (const row of table.rows) {
            const slot = this.host.view.slotForHandle(row.handle);
            const text = captionScalar(row.cells[0]);
            if (slot !== undefined && typeof text === 'string' && text !== '') this.captionValues.set(slot, text);
          }
          offset = typeof table.next_offset === 'number' ? table.next_offset : null;
        }
      }
      if (current()) await this.host.redraw();
    } catch (error) {
      if (current()) this.host.fail(error instanceof Error ? error.message : String(error));
    }
  }

  /** A RECORDS answer: true when it was the page this reader waits for. */
  receive(table: RecordTable, requestId: string | undefined): boolean {
    const waiting = this.waiting;
    if (waiting === null || requestId !== waiting.id) return false;
    this.waiting = null;
    waiting.settle(table);
    return true;
  }

  /** A refusal: true when it refused the page this reader waits for. */
  refused(requestId: string | undefined, message: string): boolean {
    const waiting = this.waiting;
    if (waiting === null || requestId !== waiting.id) return false;
    this.waiting = null;
    waiting.refuse(message);
    return true;
  }

  /** The socket closed: the page in flight will not be answered. */
  abandon(): void {
    const waiting = this.waiting;
    this.waiting = null;
    waiting?.settle(null);
  }

  /** Sends one page request once the one before it is answered; null when none can come. */
  private ask(request: Request): Promise<RecordTable | null> {
    const turn = this.line.then(
      () =>
        new Promise<RecordTable | null>((settle, reject) => {
          if (!this.host.connected()) {
            settle(null);
            return;
          }
          const id = this.host.send(request);
          this.waiting = { id, settle, refuse: (message) => reject(new Error(message)) };
        }),
    );
    this.line = turn.catch(() => undefined);
    return turn;
  }
}

/** A record cell's scalar: only a value cell has one; big integers stay text unless safe. */
export function captionScalar(cell: unknown): unknown {
  if (cell === null || typeof cell !== 'object') return undefined;
  const record = cell as { state?: string; value?: { type?: string; value?: unknown } };
  if (record.state !== 'value' || !record.value || record.value.type === 'null') return undefined;
  const { type, value } = record.value;
  if ((type === 'int64' || type === 'unique-id') && typeof value === 'string') {
    const number = Number(value);
    return Number.isSafeInteger(number) ? number : value;
  }
  return value;
}
