// The path card's model, apart from its controls: the texts it shows and the debounced count
// probes. A refresh cancels the pending batch and starts a new generation; 400 ms after the last
// refresh one probe per hop asks for a count, and only answers of the current generation land.
import { grouped } from '../shell/dom.js';
import { type Generated, MAX_PATH_DEPTH, type PathSpec, pathCountQuery } from './generate.js';
import type { Hop, HopDirection } from './schema.js';

export const PROBE_DEBOUNCE_MS = 400;

/** Shown beside a step whose count is not known: never a zero. */
export const NOT_COUNTED = '…';

const ARROWS: Record<HopDirection, string> = { out: '→', in: '←', both: '↔' };

export function hopLabel(hop: Hop): string {
  return `${hop.name} ${ARROWS[hop.direction]} ${hop.otherType} (${grouped.format(hop.count)})`;
}

export function hopValue(hop: Pick<Hop, 'name' | 'direction' | 'otherType'>): string {
  return `${hop.name}|${hop.direction}|${hop.otherType}`;
}

export function countText(count: number): string {
  return `${grouped.format(count)} rows`;
}

/** The note under the generated query, and whether it is a warning. */
export function pathNote(lastCount: number | null, ceiling: number, steps: number): { text: string; warn: boolean } {
  if (lastCount !== null && ceiling > 0 && lastCount > ceiling) {
    return {
      text: `${grouped.format(lastCount)} rows — far past the ${grouped.format(ceiling)} this server will return, and a question this size can take minutes before it is cut. Add a filter, or narrow the last hop.`,
      warn: true,
    };
  }
  if (steps >= MAX_PATH_DEPTH) return { text: '3 hops is as far as this card goes — past that, the Cypher box', warn: false };
  return { text: 'the query above is exactly what Run sends, under the same row bound as any other', warn: false };
}

export interface ProbeTimers {
  set(callback: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

const pageTimers: ProbeTimers = {
  set: (callback, ms) => setTimeout(callback, ms),
  clear: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export interface ProbeSink {
  /** A step's count text (depth counted from 1). */
  showCount(depth: number, text: string): void;
  /** The deepest step's count arrived. */
  lastCount(count: number): void;
}

export class CountProbes {
  private timer: unknown = null;
  private generation = 0;

  constructor(
    private readonly countRows: (query: string, params: Generated['params']) => Promise<number>,
    private readonly sink: ProbeSink,
    private readonly timers: ProbeTimers = pageTimers,
  ) {}

  /** Forgets every count and, when `readPath` is given, schedules a new batch. */
  reset(steps: number, readPath: (() => PathSpec) | null): void {
    this.cancel();
    this.generation += 1;
    for (let depth = 1; depth <= steps; depth += 1) this.sink.showCount(depth, NOT_COUNTED);
    if (readPath !== null) this.timer = this.timers.set(() => this.send(readPath()), PROBE_DEBOUNCE_MS);
  }

  /** Drops the pending batch and every answer still to come. */
  cancel(): void {
    if (this.timer !== null) this.timers.clear(this.timer);
    this.timer = null;
  }

  private send(spec: PathSpec): void {
    this.timer = null;
    const generation = this.generation;
    const deepest = spec.steps.length;
    for (let depth = 1; depth <= deepest; depth += 1) {
      let generated: Generated;
      try {
        generated = pathCountQuery(spec, depth);
      } catch {
        continue;
      }
      this.countRows(generated.query, generated.params).then(
        (count) => {
          if (generation !== this.generation) return;
          this.sink.showCount(depth, countText(count));
          if (depth === deepest) this.sink.lastCount(count);
        },
        () => {
          if (generation === this.generation) this.sink.showCount(depth, NOT_COUNTED);
        },
      );
    }
  }
}

/** Reads the count probe's answer: the first cell of the first column of `data`. */
export function probeCount(status: number, ok: boolean, answer: unknown): number {
  if (!ok) throw new Error(`the count probe was refused (${status})`);
  const data = (answer as { data?: unknown } | null)?.data;
  const first = Array.isArray(data) && Array.isArray(data[0]) ? data[0][0] : undefined;
  if (typeof first !== 'number' || !Number.isFinite(first)) throw new Error('the count probe answered no number');
  return first;
}
