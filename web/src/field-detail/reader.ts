// The field detail reader: a modal dialog over one source value that a table could only show cut
// or summarised. It reads the value a page at a time from the server, descends into list items
// and map entries along a path, and copies exactly the page it shows.
//
// Every read takes a fresh token; closing the dialog or starting another read moves the token on,
// so an answer that arrives late is dropped. An answer is shown only when it belongs to the
// session the page is connected to and to the node that was asked about: a handle of a replaced
// session reads as expired instead of showing another graph's value.
import { element, button } from '../shell/dom.js';
import { recordCell } from '../view/cells.js';
import { type Fetcher, postJson } from '../query/validate.js';
import type { FieldDetailPage, FieldDetailResponse, FieldPathSegment } from '../wire/replies.js';
import type { NodeHandle } from '../wire/records.js';
import { COPIED_SUFFIX, EXPIRED_HANDLE, READING_NOTE, pageCopy, pageEntries, pageNote, segmentText } from './page-text.js';

/** The body of one read: `limit` stays null, so the server pages by its own default. */
export interface FieldDetailRequest {
  handle: NodeHandle;
  field: string;
  path: FieldPathSegment[];
  offset: number;
  limit: null;
}

/** Writes text to the clipboard; a test or another host hands in its own. */
export type ClipboardWriter = (text: string) => Promise<void>;

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function sameHandle(a: NodeHandle | undefined, b: NodeHandle): boolean {
  return a !== undefined && a !== null && a.generation === b.generation && a.node_id === b.node_id;
}

export class FieldDetails {
  private readonly dialog: HTMLDialogElement;
  private readonly title: HTMLHeadingElement;
  private readonly pathBar: HTMLDivElement;
  private readonly note: HTMLDivElement;
  private readonly content: HTMLDivElement;
  private readonly actions: HTMLDivElement;
  private request: FieldDetailRequest | null = null;
  private earlierOffsets: number[] = [];
  private token = 0;
  private opener: HTMLElement | null = null;

  /**
   * `generation` gives the session generation the page holds now (null before the first
   * session); answers of any other generation are refused.
   */
  constructor(
    host: HTMLElement,
    private readonly generation: () => string | null,
    private readonly fetcher?: Fetcher,
    private readonly clipboard: ClipboardWriter = (text) => navigator.clipboard.writeText(text),
  ) {
    this.dialog = element('dialog', 'trnv-field-detail', undefined, 'field-detail');
    this.dialog.setAttribute('aria-labelledby', 'field-detail-title');
    const close = button('Close', 'field-detail-close');
    close.addEventListener('click', () => this.dialog.close());
    this.title = element('h2', 'trnv-section-title');
    this.title.id = 'field-detail-title';
    this.pathBar = element('div', 'trnv-row', undefined, 'field-detail-path');
    this.note = element('div', 'trnv-hint', undefined, 'field-detail-status');
    this.note.setAttribute('role', 'status');
    this.note.setAttribute('aria-live', 'polite');
    this.content = element('div', 'trnv-field-detail-content', undefined, 'field-detail-content');
    this.actions = element('div', 'trnv-data-actions');
    this.dialog.append(close, this.title, this.pathBar, this.note, this.content, this.actions);
    // The button and the browser's own Escape both end here.
    this.dialog.addEventListener('close', () => this.closed());
    host.append(this.dialog);
  }

  /** Opens the reader on one property of one node, at the root of the value. */
  open(handle: NodeHandle, field: string): void {
    const focused = document.activeElement;
    if (!this.dialog.open) this.opener = focused instanceof HTMLElement ? focused : null;
    this.earlierOffsets = [];
    this.request = { handle: { ...handle }, field, path: [], offset: 0, limit: null };
    this.title.textContent = `${field} · source value`;
    if (!this.dialog.open) this.dialog.showModal();
    void this.read();
  }

  /** Whether the dialog is showing. */
  get isOpen(): boolean {
    return this.dialog.open;
  }

  private closed(): void {
    this.token += 1;
    this.opener?.focus();
    this.opener = null;
  }

  private async read(): Promise<void> {
    if (this.request === null) return;
    this.token += 1;
    const token = this.token;
    const request: FieldDetailRequest = { ...this.request, path: [...this.request.path] };
    this.content.replaceChildren();
    this.actions.replaceChildren();
    this.note.textContent = READING_NOTE;
    this.paintPath();
    try {
      const response = await postJson('api/field-detail', { ...request, request_id: `field-${token}` }, this.fetcher);
      if (!response.ok) throw new Error(`Value read refused (${response.status}): ${await response.text()}`);
      const answer = (await response.json()) as FieldDetailResponse;
      if (token !== this.token) return;
      if (answer.stamp?.generation !== this.generation() || !sameHandle(answer.handle, request.handle)) throw new Error(EXPIRED_HANDLE);
      this.paint(answer);
    } catch (error) {
      if (token === this.token) this.note.textContent = messageOf(error);
    }
  }

  private readAt(path: FieldPathSegment[]): void {
    if (this.request === null) return;
    this.request = { ...this.request, path, offset: 0 };
    this.earlierOffsets = [];
    void this.read();
  }

  private paintPath(): void {
    if (this.request === null) return;
    const path = this.request.path;
    const root = button(this.request.field, undefined, true);
    root.addEventListener('click', () => this.readAt([]));
    const steps = path.map((segment, index) => {
      const step = button(segmentText(segment), undefined, true);
      step.addEventListener('click', () => this.readAt(path.slice(0, index + 1)));
      return step;
    });
    this.pathBar.replaceChildren(root, ...steps);
  }

  private paint(answer: FieldDetailResponse): void {
    const page = answer.page ?? null;
    this.note.textContent = pageNote(answer.cell, page);
    if (page === null || page.kind === 'text') {
      this.content.append(element('pre', undefined, page === null ? pageCopy(answer.cell, null) : page.text));
    } else {
      for (const entry of pageEntries(page)) {
        const row = element('div', 'trnv-field-entry');
        const descend = () => this.request && this.readAt([...this.request.path, entry.segment]);
        row.append(element('strong', undefined, `${entry.label}: `), recordCell(entry.cell, descend));
        this.content.append(row);
      }
    }
    const copy = button(page === null ? 'Copy displayed value' : 'Copy current page', 'field-detail-copy', true);
    const text = pageCopy(answer.cell, page);
    copy.addEventListener('click', () => void this.copy(text));
    this.actions.append(copy);
    if (page !== null) this.actions.append(...this.pager(page));
  }

  private pager(page: FieldDetailPage): HTMLButtonElement[] {
    const previous = button('Previous page', 'field-detail-previous', true);
    previous.disabled = this.earlierOffsets.length === 0;
    previous.addEventListener('click', () => {
      const offset = this.earlierOffsets.pop();
      if (offset === undefined || this.request === null) return;
      this.request = { ...this.request, offset };
      void this.read();
    });
    const next = button('Next page', 'field-detail-next', true);
    const nextOffset = page.next_offset;
    next.disabled = nextOffset === null;
    next.addEventListener('click', () => {
      if (nextOffset === null || this.request === null) return;
      this.earlierOffsets.push(this.request.offset);
      this.request = { ...this.request, offset: nextOffset };
      void this.read();
    });
    return [previous, next];
  }

  private async copy(text: string): Promise<void> {
    const token = this.token;
    const shown = this.note.textContent ?? '';
    try {
      await this.clipboard(text);
      if (token === this.token) this.note.textContent = `${shown}${COPIED_SUFFIX}`;
    } catch (error) {
      if (token === this.token) this.note.textContent = messageOf(error);
    }
  }
}
