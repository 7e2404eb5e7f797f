// The shared readability settings and their controls. What the controls show about the shared
// settings is always the server's answer; a change is a draft until its own answer arrives.
import { DEFAULT_PRESENTATION } from '../view/presentation.js';
import type { PresentationSettings } from '../wire/records.js';

type Key = keyof PresentationSettings;

interface ControlSpec {
  key: Key;
  label: string;
  number?: { min: string; max: string; step: string };
}

const CONTROLS: readonly ControlSpec[] = [
  { key: 'label_density', label: 'Instance label density', number: { min: '0', max: '1', step: '0.1' } },
  { key: 'prioritize_selected_labels', label: 'Keep selected labels' },
  { key: 'prioritize_hovered_labels', label: 'Prioritize hovered labels' },
  { key: 'edge_opacity', label: 'Edge opacity', number: { min: '0', max: '1', step: '0.05' } },
  { key: 'node_size_min', label: 'Numeric size minimum', number: { min: '0.1', max: '64', step: '0.1' } },
  { key: 'node_size_max', label: 'Numeric size maximum', number: { min: '0.1', max: '64', step: '0.1' } },
  { key: 'legend_visible', label: 'Show legend' },
];

export const APPLYING_TEXT = 'Applying shared readability…';
export const APPLIED_TEXT = 'Shared readability applied.';
export const CONNECTION_CHANGED_TEXT = 'Connection changed. Review the acknowledged settings before applying again.';

/** What the status line says of a number the browser's check refused. */
export function refusedText(label: string, min: string, max: string): string {
  return `${label} must be between ${min} and ${max}`;
}

export class PresentationControls {
  readonly element: HTMLElement;
  private readonly inputs = new Map<Key, HTMLInputElement>();
  private readonly reset: HTMLButtonElement;
  private readonly status: HTMLDivElement;
  private acknowledged: PresentationSettings = { ...DEFAULT_PRESENTATION };
  private draft: PresentationSettings | null = null;
  private pending: string | null = null;

  constructor(
    host: HTMLElement,
    private readonly submit: (settings: PresentationSettings) => string,
  ) {
    this.element = document.createElement('section');
    this.element.className = 'trnv-readability';
    this.element.dataset.testid = 'readability';
    const heading = document.createElement('h3');
    heading.className = 'trnv-section-title';
    heading.textContent = 'Readability';
    const hint = document.createElement('p');
    hint.className = 'trnv-hint';
    hint.textContent =
      'Shared across browsers. Density controls ordinary instance labels; schema labels remain available. Size range affects numeric size-by only.';
    this.element.append(heading, hint);
    for (const spec of CONTROLS) {
      const label = document.createElement('label');
      const input = document.createElement('input');
      const caption = document.createElement('span');
      caption.textContent = spec.label;
      input.dataset.testid = `readability-${spec.key}`;
      if (spec.number) {
        input.type = 'number';
        input.className = 'trnv-input';
        label.className = 'trnv-field';
        caption.className = 'trnv-field-label';
        input.min = spec.number.min;
        input.max = spec.number.max;
        input.step = spec.number.step;
        const bounds = spec.number;
        input.addEventListener('change', () => {
          // The browser's own validity check (bounds and step) decides what may be sent; a value
          // it refuses is not in force, so the box shows again the one that is.
          if (!input.checkValidity() || input.value === '') {
            this.refuse(refusedText(spec.label, bounds.min, bounds.max));
            return;
          }
          this.send({ ...this.acknowledged, [spec.key]: Number(input.value) });
        });
      } else {
        input.type = 'checkbox';
        input.className = 'trnv-checkbox';
        label.className = 'trnv-row';
        input.addEventListener('change', () => this.send({ ...this.acknowledged, [spec.key]: input.checked }));
      }
      // A checkbox reads after its box; a number box under its caption.
      if (spec.number) label.append(caption, input);
      else label.append(input, caption);
      this.inputs.set(spec.key, input);
      this.element.append(label);
    }
    this.reset = document.createElement('button');
    this.reset.type = 'button';
    this.reset.className = 'trnv-button';
    this.reset.textContent = 'Restore readability defaults';
    this.reset.dataset.testid = 'readability-reset';
    this.reset.addEventListener('click', () => this.send({ ...DEFAULT_PRESENTATION }));
    this.status = document.createElement('div');
    this.status.className = 'trnv-hint';
    this.status.dataset.testid = 'readability-status';
    this.status.setAttribute('role', 'status');
    this.status.setAttribute('aria-live', 'polite');
    this.element.append(this.reset, this.status);
    host.append(this.element);
    this.paint();
  }

  get settings(): Readonly<PresentationSettings> {
    return this.acknowledged;
  }

  private send(settings: PresentationSettings): void {
    this.draft = settings;
    this.pending = this.submit(settings);
    this.status.textContent = APPLYING_TEXT;
    this.paint();
  }

  /** Nothing is sent: the boxes repaint what is in force and the status line says why. */
  private refuse(message: string): void {
    this.status.textContent = message;
    this.paint();
  }

  update(settings: PresentationSettings, requestId: string | null): void {
    this.acknowledged = { ...settings };
    if (this.pending !== null && requestId === this.pending) {
      this.pending = null;
      this.draft = null;
      this.status.textContent = APPLIED_TEXT;
    }
    this.paint();
  }

  disconnected(): void {
    if (this.pending !== null) this.error(CONNECTION_CHANGED_TEXT);
  }

  error(message: string): void {
    this.pending = null;
    this.draft = null;
    this.status.textContent = message;
    this.paint();
  }

  private paint(): void {
    const shown = this.draft ?? this.acknowledged;
    const busy = this.pending !== null;
    for (const [key, input] of this.inputs) {
      const value = shown[key];
      if (typeof value === 'boolean') input.checked = value;
      else input.value = String(value);
      input.disabled = busy;
    }
    this.reset.disabled = busy;
  }
}
