// The scoped export dialog: a revision-bound export of a chosen scope and format. The user first
// previews; the server ties the preview to the shared revision it saw and a digest, and only that
// offer can be downloaded. Changing any setting, or an accepted change of the shared view, retires
// the offer, so a file never describes a view other than the one previewed.
//
// One token orders everything: each preview, download, retirement and close moves it on, and an
// answer whose token is no longer current changes nothing.
import { button, element, field, option } from '../shell/dom.js';
import { postJson } from '../query/validate.js';
import type { SharedSnapshotMeta } from '../wire/records.js';
import { boundedBlob, downloadBlob, downloadFilename } from './download.js';
import {
  CAPTURING,
  type ImagePreviewAnswer,
  NO_PREVIEW,
  type OutputFormat,
  type OutputPreview,
  type OutputScope,
  type RenderedSummary,
  SETTINGS_CHANGED,
  type ScopedExportRequest,
  VIEW_CHANGED,
  downloadedStatus,
  isImageFormat,
  offerStatus,
  refusalText,
  scopedRequest,
} from './scoped-preview.js';

interface Offer {
  preview: OutputPreview;
  request: ScopedExportRequest;
  image: boolean;
}

const SCOPES: Array<[string, OutputScope]> = [
  ['Visible instance subset — exact relations', 'visible'],
  ['Loaded nodes + induced relations', 'loaded-induced'],
];

const FORMATS: Array<[string, OutputFormat]> = [
  ['GraphML', 'graphml'],
  ['GEXF', 'gexf'],
  ['CSV nodes', 'csv'],
  ['CSV edges', 'csv-edges'],
  ['JSON graph', 'json'],
  ['SVG image', 'svg'],
  ['PNG image', 'png'],
];

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function sizeInput(value: number, testId: string): HTMLInputElement {
  const input = element('input', 'trnv-input', undefined, testId);
  input.type = 'number';
  input.required = true;
  input.min = '200';
  input.max = '8000';
  input.step = '1';
  input.value = String(value);
  return input;
}

export class ScopedExport {
  private readonly dialog: HTMLDialogElement;
  private readonly scope: HTMLSelectElement;
  private readonly format: HTMLSelectElement;
  private readonly imageGroup: HTMLFieldSetElement;
  private readonly width: HTMLInputElement;
  private readonly height: HTMLInputElement;
  private readonly previewButton: HTMLButtonElement;
  private readonly downloadButton: HTMLButtonElement;
  private readonly status: HTMLDivElement;
  private readonly image: HTMLImageElement;
  private snapshot: SharedSnapshotMeta | null = null;
  private offer: Offer | null = null;
  private token = 0;
  private busy = false;
  private opener: HTMLElement | null = null;

  constructor(host: HTMLElement) {
    this.dialog = element('dialog', 'trnv-output-dialog', undefined, 'scoped-export');
    this.dialog.setAttribute('aria-labelledby', 'scoped-export-title');
    const title = element('h2', 'trnv-section-title', 'Export a captured view');
    title.id = 'scoped-export-title';
    const intro = element(
      'p',
      'trnv-hint',
      'Choose an instance scope. Schema navigation does not change these sets. Images capture shared selection and settings in a deterministic server layout. Local hover, local selection and the current camera are not captured.',
    );
    this.scope = element('select', 'trnv-select', undefined, 'scoped-export-scope');
    for (const [text, value] of SCOPES) this.scope.append(option(text, value));
    this.format = element('select', 'trnv-select', undefined, 'scoped-export-format');
    for (const [text, value] of FORMATS) this.format.append(option(text, value));
    this.width = sizeInput(2000, 'scoped-export-width');
    this.height = sizeInput(1250, 'scoped-export-height');
    this.imageGroup = element('fieldset', undefined, undefined, 'scoped-export-image-settings');
    this.imageGroup.append(
      element('legend', undefined, 'Deterministic image'),
      field('Width', this.width),
      field('Height', this.height),
      element('div', 'trnv-hint', 'Pixels · dark theme · seed 0 · automatic structural layout. Label omissions and bounds are reported with the preview.'),
    );
    this.previewButton = button('Preview export', 'scoped-export-preview');
    this.downloadButton = button('Download previewed export', 'scoped-export-download');
    const close = button('Close', 'scoped-export-close');
    const buttons = element('div', 'trnv-data-actions');
    buttons.append(this.previewButton, this.downloadButton, close);
    this.status = element('div', 'trnv-hint', undefined, 'scoped-export-status');
    this.status.setAttribute('role', 'status');
    this.status.setAttribute('aria-live', 'polite');
    this.image = element('img', undefined, undefined, 'scoped-export-image');
    this.image.alt = 'Deterministic preview of the captured instance scope';
    this.image.style.maxWidth = '100%';
    // The image joins the dialog, last, only while it shows a preview.
    this.dialog.append(title, intro, field('Scope', this.scope), field('Format', this.format), this.imageGroup, buttons, this.status);

    for (const control of [this.scope, this.format, this.width, this.height]) {
      control.addEventListener('change', () => this.invalidate(SETTINGS_CHANGED));
    }
    this.previewButton.addEventListener('click', () => void this.preview());
    this.downloadButton.addEventListener('click', () => void this.download());
    close.addEventListener('click', () => this.dialog.close());
    this.dialog.addEventListener('close', () => this.closed());
    host.append(this.dialog);
    this.paint();
  }

  open(opener: HTMLElement): void {
    this.opener = opener;
    if (!this.dialog.open) this.dialog.showModal();
    this.paint();
  }

  update(snapshot: SharedSnapshotMeta): void {
    const previous = this.snapshot;
    this.snapshot = snapshot;
    const moved = previous !== null && (previous.stamp.generation !== snapshot.stamp.generation || previous.stamp.revision !== snapshot.stamp.revision);
    if (moved && (this.offer !== null || this.busy)) this.invalidate(VIEW_CHANGED);
    else this.paint();
  }

  private selectedFormat(): OutputFormat {
    return this.format.value as OutputFormat;
  }

  private invalidate(message: string): void {
    this.token += 1;
    this.offer = null;
    this.busy = false;
    this.hideImage();
    this.status.textContent = message;
    this.paint();
  }

  private closed(): void {
    this.token += 1;
    this.busy = false;
    this.opener?.focus();
    this.paint();
  }

  private hideImage(): void {
    this.image.removeAttribute('src');
    this.image.remove();
  }

  private paint(): void {
    this.imageGroup.hidden = !isImageFormat(this.selectedFormat());
    this.previewButton.disabled = this.snapshot === null || this.busy;
    this.downloadButton.disabled = this.offer === null || this.busy;
    for (const control of [this.scope, this.format, this.width, this.height]) control.disabled = this.busy;
  }

  private async preview(): Promise<void> {
    const snapshot = this.snapshot;
    if (snapshot === null) return;
    const format = this.selectedFormat();
    const image = isImageFormat(format);
    if (image && !(this.width.reportValidity() && this.height.reportValidity())) return;
    this.token += 1;
    const token = this.token;
    const request = scopedRequest(this.scope.value as OutputScope, format, snapshot.stamp, snapshot.subset_revision, {
      width: Number(this.width.value),
      height: Number(this.height.value),
    });
    this.offer = null;
    this.hideImage();
    this.busy = true;
    this.status.textContent = CAPTURING;
    this.paint();
    try {
      const response = await postJson(image ? 'api/render/preview' : 'api/export/preview', request);
      if (!response.ok) throw new Error(await refusalText(response));
      const answer = (await response.json()) as (OutputPreview & ImagePreviewAnswer) | null;
      if (token !== this.token) return;
      const preview: OutputPreview | undefined = image ? answer?.preview : (answer ?? undefined);
      if (!preview) throw new Error(NO_PREVIEW);
      this.offer = { preview, request, image };
      const rendered: RenderedSummary | undefined = answer?.rendered;
      this.status.textContent = offerStatus(preview, request, rendered);
      if (image && typeof answer?.image_base64 === 'string') {
        this.image.src = `data:${format === 'svg' ? 'image/svg+xml' : 'image/png'};base64,${answer.image_base64}`;
        this.dialog.append(this.image);
      }
    } catch (error) {
      if (token === this.token) this.status.textContent = messageOf(error);
    } finally {
      if (token === this.token) {
        this.busy = false;
        this.paint();
      }
    }
  }

  private async download(): Promise<void> {
    const offer = this.offer;
    if (offer === null) return;
    this.token += 1;
    const token = this.token;
    this.busy = true;
    this.paint();
    try {
      const body = { ...offer.request, preview_digest: offer.preview.preview_digest };
      const response = await postJson(offer.image ? 'api/render/download' : 'api/export/download', body);
      if (!response.ok) throw new Error(await refusalText(response));
      const blob = await boundedBlob(response);
      if (token !== this.token) return;
      const fallback = `graph-${offer.request.scope}.${offer.request.format}`;
      downloadBlob(blob, downloadFilename(response.headers.get('content-disposition'), fallback));
      this.status.textContent = downloadedStatus(offer.preview);
    } catch (error) {
      if (token === this.token) {
        this.offer = null;
        this.status.textContent = `${messageOf(error)} Preview again before downloading.`;
      }
    } finally {
      if (token === this.token) {
        this.busy = false;
        this.paint();
      }
    }
  }
}
