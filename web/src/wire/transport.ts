// The client's one socket. It sends JSON text requests and receives binary frames, which it
// decodes and hands on one by one, in arrival order. It never reconnects by itself: a closed
// socket stays closed until the controller calls `connect` again.
//
// Events of a socket that `close` or a later `connect` has replaced are dropped: the connection
// state the page shows is always the current socket's, and a message cut off by a close cannot
// leak frames into the next connection (the caller starts each connection with a fresh
// assembler).
import { decodeFrame, type Frame } from './frames.js';
import { wsUrl } from './urls.js';

export interface TransportHandlers {
  onFrame(frame: Frame): void;
  onStatus(connected: boolean): void;
  onError(message: string): void;
}

export interface Transport {
  connect(handlers: TransportHandlers): void;
  send(text: string): void;
  close(): void;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export class WebSocketTransport implements Transport {
  private socket: WebSocket | null = null;
  private handlers: TransportHandlers | null = null;
  private open = false;

  constructor(private readonly path = 'ws') {}

  connect(handlers: TransportHandlers): void {
    this.close();
    const url = wsUrl(this.path);
    const socket = new WebSocket(url);
    socket.binaryType = 'arraybuffer';
    this.socket = socket;
    this.handlers = handlers;
    const current = () => this.socket === socket;
    socket.addEventListener('open', () => {
      if (!current()) return;
      this.open = true;
      handlers.onStatus(true);
    });
    socket.addEventListener('close', () => {
      if (!current()) return;
      this.socket = null;
      this.open = false;
      handlers.onStatus(false);
    });
    socket.addEventListener('error', () => {
      if (current()) handlers.onError(`websocket failed to connect to ${url}`);
    });
    socket.addEventListener('message', (event: MessageEvent) => {
      if (!current()) return;
      if (!(event.data instanceof ArrayBuffer)) {
        // The server sends only binary frames: text means a proxy or another server is in between.
        handlers.onError('server sent a non-binary websocket message');
        return;
      }
      try {
        handlers.onFrame(decodeFrame(event.data));
      } catch (error) {
        handlers.onError(messageOf(error));
      }
    });
  }

  /** Writes to the current socket when it is open; nothing is queued or retried. */
  send(text: string): void {
    if (this.socket !== null && this.socket.readyState === WebSocket.OPEN) this.socket.send(text);
  }

  close(): void {
    const socket = this.socket;
    if (socket === null) return;
    const wasOpen = this.open;
    this.socket = null;
    this.open = false;
    socket.close();
    // The forgotten socket's own close event is dropped, so its end is reported here.
    if (wasOpen) this.handlers?.onStatus(false);
  }
}
