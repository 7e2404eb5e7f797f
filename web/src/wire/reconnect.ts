// When the page connects again by itself, and what it says meanwhile. The server cuts off a
// socket that fell too far behind its publications (it says why in one request-less error, then
// closes); the page then starts again from the server's fresh baseline. While a burst goes on it
// may be cut off again at once, so each try in a row waits longer, up to a ceiling low enough
// that the page is current again within seconds of the burst's end. A plain disconnection (the
// server stopped) is never retried: a restarted server is a new session.

/** The first pause, and the ceiling every later pause stays under. */
export const FIRST_PAUSE_MS = 1_000;
export const LONGEST_PAUSE_MS = 5_000;

/** A connection that stayed current this long before its cut-off starts the pauses over. */
export const STEADY_MS = 10_000;

export const NOT_CONNECTED = 'not connected to the server — reload the page to reconnect';

/** The pause before the n-th try in a row (n from 1): 1 s, 2 s, 4 s, then 5 s each. */
export function reconnectPause(attempt: number): number {
  const doubled = FIRST_PAUSE_MS * 2 ** Math.max(0, Math.min(attempt - 1, 16));
  return Math.min(doubled, LONGEST_PAUSE_MS);
}

/** Whole seconds of a pause, as the notice line counts them. */
function seconds(ms: number): number {
  return Math.max(1, Math.ceil(ms / 1000));
}

/** The notice while the page waits to try again after the server's `message`. */
export function cutOffNotice(message: string, pauseMs: number, attempt: number): string {
  return `${message} — reconnecting in ${seconds(pauseMs)} s (try ${attempt})`;
}

/** What a request says when there is no socket to carry it. */
export function notConnectedText(reconnectInMs: number | null): string {
  return reconnectInMs === null ? NOT_CONNECTED : `not connected to the server — reconnecting in ${seconds(reconnectInMs)} s`;
}

/** Counts the cut-offs in a row; times are milliseconds on any one clock. */
export class ReconnectPacer {
  private tries = 0;
  private currentSince: number | null = null;

  get attempt(): number {
    return this.tries;
  }

  /** The server cut the connection off at `now`: the pause before the next try. */
  cutOff(now: number): number {
    if (this.currentSince !== null && now - this.currentSince >= STEADY_MS) this.tries = 0;
    this.currentSince = null;
    this.tries += 1;
    return reconnectPause(this.tries);
  }

  /** The connection took the server's baseline at `now`: it is current from then. */
  current(now: number): void {
    if (this.currentSince === null) this.currentSince = now;
  }
}

/** The one pending try of a page that was cut off: a new cut-off replaces the waiting one. */
export class ReconnectTimer {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private at: number | null = null;

  /** Runs `connect` once `pauseMs` from `now` have passed. */
  schedule(now: number, pauseMs: number, connect: () => void): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.at = now + pauseMs;
    this.timer = setTimeout(() => {
      this.timer = null;
      this.at = null;
      connect();
    }, pauseMs);
  }

  /** How long until the pending try at `now`, or null when none waits. */
  left(now: number): number | null {
    return this.at === null ? null : this.at - now;
  }
}
