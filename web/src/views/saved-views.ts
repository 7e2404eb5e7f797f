// The "Saved views & history" dialog and its marker in the header: save the shared exploration
// under a name, list, restore and delete named views, and restore the server's recovery
// checkpoints.
//
//   const views = new SavedViews(workspace.savedViewsHost, handlers);
//   views.update(snapshot);        // every accepted shared snapshot
//   views.updateSelection();       // whenever this page's selection changes
//
// The catalog lives on the server, which other tabs, scripts and agents change too: the list is
// read on opening, on "Refresh list" and after every successful change, never patched here. Every
// change carries the shared revision it expects, so a change made against a stale view is refused
// with the server's own words. One change runs at a time (busy); a read token and an operation
// token drop answers that a newer read, a newer change or a new session has overtaken.
import { button, element, field, option } from '../shell/dom.js';
import { apiUrl } from '../wire/urls.js';
import { requestNonce } from '../wire/request-id.js';
import type { Fetcher } from '../query/validate.js';
import type { CatalogEntry, HistoryEntry, RevisionStamp, SaveResult, SharedSnapshotMeta, ViewCatalog, ViewReference } from '../wire/records.js';
import { selectionKey } from './keys.js';
import {
  CHECKING_STORAGE,
  NO_VIEWS,
  STORAGE_UNAVAILABLE,
  UNSAVED_MARKER,
  WAITING,
  catalogRowText,
  catalogRowTitle,
  errorText,
  geometryNote,
  historyEntryText,
  historyHeadline,
  markerState,
  refusalText,
  saveMessage,
  storageNote,
} from './texts.js';

/** What the dialog asks of the controller. */
export interface SavedViewsHandlers {
  /** The current selection: the local one and the shared one, without duplicates. */
  selection(): ViewReference[];
  /** A counter the controller advances whenever the local selection changes. */
  selectionEpoch(): number;
  /** A restore with this request id was sent while the selection epoch was `epoch`. */
  restoreRequested(id: string, epoch: number): void;
  /** That restore was refused. */
  restoreRefused(id: string): void;
}

type Framing = 'none' | 'fit' | 'selection';

/** One changing request: where it goes, its body, and the text its success shows. */
interface Change {
  path: string;
  body: Record<string, unknown>;
  restoreEpoch?: number;
  success: (answer: unknown) => string;
}

export class SavedViews {
  readonly marker: HTMLSpanElement;
  readonly openButton: HTMLButtonElement;
  readonly dialog: HTMLDialogElement;

  private snapshot: SharedSnapshotMeta | null = null;
  private busy = false;
  private catalogRead = false;
  private readToken = 0;
  private operationToken = 0;
  private historyKey: string | null = null;

  private readonly nameInput: HTMLInputElement;
  private readonly framing: HTMLSelectElement;
  private readonly replace: HTMLInputElement;
  private readonly saveButton: HTMLButtonElement;
  private readonly storage: HTMLParagraphElement;
  private readonly geometry: HTMLParagraphElement;
  private readonly status: HTMLParagraphElement;
  private readonly catalogStatus: HTMLParagraphElement;
  private readonly list: HTMLDivElement;
  private readonly history: HTMLDivElement;

  constructor(
    host: HTMLElement,
    private readonly handlers: SavedViewsHandlers,
    private readonly fetcher: Fetcher = (url, init) => globalThis.fetch(url, init),
    private readonly nonce: () => string = requestNonce,
  ) {
    host.classList.add('trnv-saved-view-header');
    this.marker = element('span', 'trnv-saved-marker', UNSAVED_MARKER, 'saved-view-marker');
    this.openButton = button('Saved views & history', 'saved-views-open', true);
    this.openButton.addEventListener('click', () => this.open());
    host.append(this.marker, this.openButton);

    this.dialog = element('dialog', 'trnv-views-dialog', undefined, 'saved-views-dialog');
    this.dialog.setAttribute('aria-label', 'Saved views & history');
    const top = element('div', 'trnv-view-row');
    const close = button('Close', 'saved-views-close', true);
    close.addEventListener('click', () => this.dialog.close());
    top.append(element('h2', 'trnv-section-title', 'Saved views & history'), close);

    // Save section.
    this.storage = element('p', 'trnv-hint', CHECKING_STORAGE, 'views-storage');
    this.geometry = element('p', 'trnv-hint', undefined, 'views-geometry');
    this.nameInput = element('input', 'trnv-input', undefined, 'view-name');
    this.nameInput.type = 'text';
    this.nameInput.maxLength = 128;
    this.framing = element('select', 'trnv-select', undefined, 'view-framing');
    this.framing.append(option('Keep current camera', 'none'), option('Fit restored view', 'fit'), option('Focus saved selection', 'selection'));
    this.replace = element('input', undefined, undefined, 'view-replace');
    this.replace.type = 'checkbox';
    const replaceLabel = element('label', 'trnv-checkbox');
    replaceLabel.append(this.replace, ' Replace an existing view with this name');
    this.saveButton = button('Save view', 'view-save');
    this.saveButton.disabled = true;
    this.saveButton.addEventListener('click', () => void this.save());
    this.nameInput.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') void this.save();
    });
    const controls = element('div', 'trnv-view-save-controls');
    controls.append(field('View name ', this.nameInput), field('Framing on restore ', this.framing), replaceLabel, this.saveButton);
    this.status = element('p', 'trnv-hint', undefined, 'views-status');
    this.status.setAttribute('role', 'status');
    this.status.setAttribute('aria-live', 'polite');
    const saveSection = element('section', 'trnv-section');
    saveSection.append(element('h3', 'trnv-section-title', 'Save this exploration'), this.storage, this.geometry, controls, this.status);

    // Named views section.
    const refresh = button('Refresh list', 'views-refresh', true);
    refresh.addEventListener('click', () => void this.refresh());
    this.catalogStatus = element('p', 'trnv-hint', undefined, 'views-catalog-status');
    this.list = element('div', 'trnv-view-list', undefined, 'views-list');
    const viewsSection = element('section', 'trnv-section');
    viewsSection.append(
      element('h3', 'trnv-section-title', 'Named views'),
      element('p', 'trnv-hint', 'Durable names are shared across source graphs. Restore verifies the saved source before changing this view.'),
      refresh,
      this.catalogStatus,
      this.list,
    );

    // History section.
    this.history = element('div', 'trnv-view-list', undefined, 'views-history');
    const historySection = element('section', 'trnv-section');
    historySection.append(
      element('h3', 'trnv-section-title', 'Shared recovery history'),
      element(
        'p',
        'trnv-hint',
        'Restore the checkpoint before an action as a new shared change. This affects every attached browser. Hover and camera movements do not add checkpoints.',
      ),
      this.history,
    );

    this.dialog.append(top, saveSection, viewsSection, historySection);
    // Escape closes the dialog and stops here: the page's own Escape handling never sees it.
    this.dialog.addEventListener('keydown', (event) => {
      if (event.key === 'Escape') event.stopPropagation();
    });
    this.dialog.addEventListener('close', () => this.openButton.focus());
    document.body.append(this.dialog);
  }

  open(): void {
    if (!this.dialog.open) this.dialog.showModal();
    this.nameInput.focus();
    void this.refresh();
  }

  /** Every accepted shared snapshot. */
  update(snapshot: SharedSnapshotMeta): void {
    if (this.snapshot !== null && this.snapshot.stamp.generation !== snapshot.stamp.generation) {
      // A new session: answers still outstanding belong to the old one.
      this.readToken += 1;
      this.operationToken += 1;
      this.busy = false;
      this.catalogRead = false;
      this.status.textContent = '';
      this.list.replaceChildren();
    }
    this.snapshot = snapshot;
    this.updateSelection();
    this.geometry.textContent = geometryNote(snapshot.layout_kernel ?? 'simulation');
    this.syncSaveButton();
    const key = JSON.stringify(snapshot.history ?? null);
    if (key !== this.historyKey) {
      this.historyKey = key;
      this.drawHistory(snapshot.history?.entries ?? [], snapshot.history?.evicted_count ?? '0');
    }
  }

  /** The marker follows the snapshot's saved view and this page's selection. */
  updateSelection(): void {
    const saved = this.snapshot?.saved_view ?? null;
    const state = markerState(saved, this.handlers.selection());
    if (saved) {
      // A long name gives way to an ellipsis; whether it is saved stays in view after it.
      const name = element('span', undefined, saved.name, 'saved-view-marker-name');
      this.marker.replaceChildren(name, state.text.slice(saved.name.length));
    } else {
      this.marker.textContent = state.text;
    }
    if (state.title === null) this.marker.removeAttribute('title');
    else this.marker.title = state.title;
    this.marker.dataset.dirty = String(state.dirty);
    if (state.storage === null) delete this.marker.dataset.storage;
    else this.marker.dataset.storage = state.storage;
  }

  /** Reads the catalog again; only the latest read draws. */
  async refresh(): Promise<void> {
    const token = ++this.readToken;
    this.catalogRead = false;
    this.saveButton.disabled = true;
    this.storage.textContent = CHECKING_STORAGE;
    this.catalogStatus.textContent = '';
    try {
      const catalog = (await this.call('api/views', null)) as ViewCatalog;
      if (token !== this.readToken) return;
      this.catalogRead = true;
      this.syncSaveButton();
      this.storage.textContent = storageNote(catalog);
      const views = Array.isArray(catalog.views) ? catalog.views : [];
      if (views.length === 0) this.list.replaceChildren(element('p', 'trnv-hint', NO_VIEWS, 'views-empty'));
      else this.list.replaceChildren(...views.map((entry) => this.catalogRow(entry)));
    } catch (error) {
      if (token !== this.readToken) return;
      this.catalogStatus.textContent = `Catalog refresh failed. ${errorText(error)}`;
      this.storage.textContent = STORAGE_UNAVAILABLE;
    }
  }

  private syncSaveButton(): void {
    this.saveButton.disabled = this.busy || !this.catalogRead || this.snapshot === null;
  }

  /** GET when `body` is null, else POST; a refusal fails with the server's own words. */
  private async call(path: string, body: Record<string, unknown> | null): Promise<unknown> {
    const init: RequestInit =
      body === null ? { method: 'GET' } : { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) };
    const response = await this.fetcher(apiUrl(path), init);
    if (!response.ok) throw new Error(refusalText(response.status, await response.text()));
    return response.json();
  }

  private async save(): Promise<void> {
    const name = this.nameInput.value.trim();
    if (name === '') {
      this.status.textContent = 'Enter a name for this view.';
      this.nameInput.focus();
      return;
    }
    const selected = this.handlers.selection();
    const framing = this.framing.value as Framing;
    if (framing === 'selection' && selected.length === 0) {
      this.status.textContent = 'Select a node or type before saving selection framing.';
      return;
    }
    const sentKey = selectionKey(selected);
    const sentEpoch = this.handlers.selectionEpoch();
    const body: Record<string, unknown> = { name, replace: this.replace.checked, selected };
    if (framing === 'fit') body.focus = { kind: 'fit' };
    if (framing === 'selection') body.focus = { kind: 'references', references: selected };
    await this.change({
      path: 'api/views/save',
      body,
      success: (answer) =>
        saveMessage(answer as SaveResult, sentEpoch !== this.handlers.selectionEpoch() || sentKey !== selectionKey(this.handlers.selection())),
    });
  }

  private restore(entry: CatalogEntry): Promise<void> {
    return this.change({
      path: 'api/views/restore',
      body: { storage: entry.storage, name: entry.name },
      restoreEpoch: this.handlers.selectionEpoch(),
      success: () => `Restored “${entry.name}” (${entry.storage}) as a shared change.`,
    });
  }

  private remove(entry: CatalogEntry): Promise<void> {
    return this.change({
      path: 'api/views/delete',
      body: { storage: entry.storage, name: entry.name },
      success: (answer) =>
        `Deleted “${entry.name}” (${entry.storage}).${(answer as { marker_applied?: boolean }).marker_applied === false ? ' The current view association was not changed.' : ''}`,
    });
  }

  private restoreCheckpoint(entry: HistoryEntry): Promise<void> {
    return this.change({ path: 'api/history/restore', body: { id: entry.id }, success: () => 'Restored the checkpoint as a new shared change.' });
  }

  /** The one path of every changing request. */
  private async change(change: Change): Promise<void> {
    const snapshot = this.snapshot;
    if (this.busy || snapshot === null) return;
    const token = ++this.operationToken;
    const expected: RevisionStamp = { ...snapshot.stamp };
    const id = `view-${this.nonce()}`;
    if (change.restoreEpoch !== undefined) this.handlers.restoreRequested(id, change.restoreEpoch);
    this.busy = true;
    this.saveButton.disabled = true;
    this.status.textContent = WAITING;
    try {
      const answer = await this.call(change.path, { ...change.body, expected, request_id: id });
      if (token === this.operationToken) {
        this.status.textContent = change.success(answer);
        void this.refresh();
      }
    } catch (error) {
      if (change.restoreEpoch !== undefined) this.handlers.restoreRefused(id);
      if (token === this.operationToken) this.status.textContent = errorText(error);
    } finally {
      if (token === this.operationToken) {
        this.busy = false;
        this.syncSaveButton();
      }
    }
  }

  private catalogRow(entry: CatalogEntry): HTMLElement {
    const row = element('div', 'trnv-view-row', undefined, 'view-row');
    row.dataset.name = entry.name;
    row.dataset.storage = entry.storage;
    const label = element('span', undefined, catalogRowText(entry), 'view-row-name');
    label.title = catalogRowTitle(entry);
    const restore = button('Restore', 'view-restore', true);
    restore.addEventListener('click', () => void this.restore(entry));
    const remove = button('Delete', 'view-delete', true);
    const confirm = button(`Delete “${entry.name}” from ${entry.storage}?`, 'view-delete-confirm', true);
    confirm.addEventListener('click', () => void this.remove(entry));
    const cancel = button('Cancel', 'view-delete-cancel', true);
    cancel.addEventListener('click', () => {
      row.replaceChildren(label, restore, remove);
      remove.focus();
    });
    remove.addEventListener('click', () => {
      row.replaceChildren(label, confirm, cancel);
      cancel.focus();
    });
    row.append(label, restore, remove);
    return row;
  }

  private drawHistory(entries: readonly HistoryEntry[], evicted: string): void {
    const rows = [...entries].reverse().map((entry) => {
      const text = historyEntryText(entry);
      const row = element('div', 'trnv-view-row', undefined, 'history-entry');
      row.dataset.id = entry.id;
      row.append(element('strong', undefined, text.action), element('span', undefined, text.detail));
      const query = entry.action.query;
      if (query !== null && query !== undefined) {
        const provenance = element('details', 'trnv-history-query');
        provenance.append(element('summary', undefined, entry.action.query_truncated ? 'Query provenance · partial' : 'Query provenance'), element('pre', undefined, query));
        row.append(provenance);
      }
      const restore = button('Restore before this action', 'history-restore', true);
      restore.addEventListener('click', () => void this.restoreCheckpoint(entry));
      row.append(restore);
      return row;
    });
    this.history.replaceChildren(element('p', 'trnv-hint', historyHeadline(entries.length, evicted), 'history-headline'), ...rows);
  }
}
