// The page's connection to the server: the socket opened and closed, a close the server announced
// (a cut-off, answered by connecting again after a growing pause) told apart from a lost server
// (answered by a reload), a request refused while no socket carries it, and the connection
// sentence in the notice line, cleared once the page is current again. The controller owns the
// socket's messages (the router) and the notice line; this decides what the connection says there
// and when it connects again.
import { connectedAtom } from '../view/state.js';
import { cutOffNotice, notConnectedText, NOT_CONNECTED, ReconnectPacer, ReconnectTimer } from '../wire/reconnect.js';
import type { Transport } from '../wire/transport.js';
import type { MessageRouter } from './router.js';

/** What the connection asks of the page around it. */
export interface ConnectionHost {
  /** The socket opened or closed: the page shows it, and a close ends what waited on the socket. */
  changed(connected: boolean): void;
  /** A sentence for the status block and the notice line; null clears it. */
  tell(message: string | null): void;
  /** A failure of the page, kept in view. */
  fail(message: string): void;
  /** The sentence the status block shows now. */
  shown(): string | null;
  renderStatus(): void;
}

export class Connection {
  /** Set while the page closes its own socket to connect again: that close loses nothing. */
  private closingOnPurpose = false;
  /** Set from a reconnection until its session arrives: a gap meanwhile asks for no other. */
  private resyncing = false;
  private readonly pacer = new ReconnectPacer();
  private readonly retry = new ReconnectTimer();
  /** Why the current socket failed before it opened, if it did. */
  private connectFailure: string | null = null;
  /** The connection sentence the page put in the status block, cleared once it is current again. */
  private notice: string | null = null;

  constructor(
    private readonly transport: Transport,
    private readonly router: MessageRouter,
    private readonly host: ConnectionHost,
  ) {}

  connect(): void {
    this.router.reconnected();
    this.transport.connect({
      onFrame: (frame) => this.router.frame(frame),
      onStatus: (connected) => {
        if (connected) this.connectFailure = null;
        connectedAtom.set(connected);
        this.host.changed(connected);
        if (!connected) this.lost();
        this.host.renderStatus();
      },
      onError: (message) => {
        // A socket that never opened says why; its close then keeps that reason in view.
        if (!connectedAtom.get()) this.connectFailure = message;
        this.host.fail(message);
      },
    });
  }

  /**
   * A gap: this page missed a change, and with it transient actions a later snapshot does not
   * repeat; it starts again from the server's fresh baseline, once until that baseline's session.
   */
  resync(): void {
    if (!this.resyncing) this.reconnect();
  }

  /** The server began this connection's session. */
  began(): void {
    this.resyncing = false;
  }

  /** This connection's baseline arrived: the page is current again. */
  current(): void {
    this.pacer.current(Date.now());
    if (this.notice !== null && this.host.shown() === this.notice) this.host.tell(null);
    this.notice = null;
  }

  /** Whether a request can be sent; when it cannot, the notice line says why. */
  ready(): boolean {
    if (connectedAtom.get()) return true;
    this.tellConnection(notConnectedText(this.retry.left(Date.now())));
    return false;
  }

  /** Another sentence took the notice line: the connection's is no longer there to clear. */
  superseded(): void {
    this.notice = null;
  }

  /** Closes the socket and connects again; the server then sends a fresh baseline. */
  private reconnect(): void {
    this.resyncing = true;
    this.closingOnPurpose = true;
    try {
      this.transport.close();
    } finally {
      this.closingOnPurpose = false;
    }
    this.connect();
  }

  /**
   * The socket closed. When the server said why just before (it cut this page off for falling
   * behind), the page connects again after a pause that grows while the cut-offs go on; a close
   * without a word is a lost server, which a reload, not a retry, answers.
   */
  private lost(): void {
    if (this.closingOnPurpose) return;
    const word = this.router.lastWord;
    if (word === null) {
      this.tellConnection(this.connectFailure ?? NOT_CONNECTED);
      return;
    }
    const pause = this.pacer.cutOff(Date.now());
    this.tellConnection(cutOffNotice(word, pause, this.pacer.attempt));
    this.retry.schedule(Date.now(), pause, () => this.reconnect());
  }

  private tellConnection(message: string): void {
    this.host.tell(message);
    this.notice = message;
  }
}
