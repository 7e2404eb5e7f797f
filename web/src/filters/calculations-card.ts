// The Calculated fields card: asks the server for a frozen calculation over the current visible
// subset (directed degree or weak components), lists the calculations the shared view retains,
// and hands a finished calculation's fields to the records lane. One request at a time: the card
// waits for the shared update that acknowledges it, a refusal, or a dropped socket.
import { button, element, option } from '../shell/dom.js';
import { calculationListKey } from '../view/fields.js';
import type { CalculationMeta, FieldRef, SharedSnapshotMeta } from '../wire/records.js';
import {
  answeredCalculation,
  busyState,
  CALCULATION_KINDS,
  calculationFieldsText,
  calculationHeading,
  CALCULATIONS_INITIAL,
  CALCULATIONS_INPUT,
  calculationSummary,
  CONNECTION_CHANGED,
  type PendingCalculation,
  readyText,
  startText,
} from './calculations-model.js';

export interface CalculationHandlers {
  /** Sends the request (a null id asks for a new calculation); returns its request id. */
  calculate: (kind: string, id: string | null) => string;
  inspect: (fields: FieldRef[]) => void;
}

export class Calculations {
  private snapshot: SharedSnapshotMeta | null = null;
  private pending: PendingCalculation | null = null;
  private drawnKey: string | null = null;

  private readonly kind: HTMLSelectElement;
  private readonly calculateButton: HTMLButtonElement;
  private readonly status: HTMLElement;
  private readonly list: HTMLElement;

  constructor(
    host: HTMLElement,
    private readonly handlers: CalculationHandlers,
  ) {
    const card = element('section', 'trnv-section trnv-calculations', undefined, 'calculations-card');
    this.kind = element('select', 'trnv-select', undefined, 'calculation-kind');
    this.kind.setAttribute('aria-label', 'Calculation kind');
    this.kind.append(...CALCULATION_KINDS.map((choice) => option(choice.text, choice.kind)));
    this.calculateButton = button('Calculate visible subset', 'calculate');
    this.calculateButton.addEventListener('click', () => this.start(this.kind.value, null));
    const row = element('div', 'trnv-data-actions');
    row.append(this.kind, this.calculateButton);
    this.status = element('div', 'trnv-hint', CALCULATIONS_INITIAL, 'calculations-status');
    this.status.setAttribute('role', 'status');
    this.list = element('div', 'trnv-calculation-list', undefined, 'calculations-list');
    card.append(element('h3', 'trnv-section-title', 'Calculated fields'), element('p', 'trnv-hint', CALCULATIONS_INPUT), row, this.status, this.list);
    host.append(card);
    this.applyBusy();
  }

  update(snapshot: SharedSnapshotMeta, requestId: string | null): void {
    this.snapshot = snapshot;
    const pending = this.pending;
    if (pending !== null && requestId !== null && requestId === pending.requestId) {
      this.pending = null;
      const found = answeredCalculation(snapshot, pending);
      this.setStatus(readyText(found), false);
      if (found !== null) this.handlers.inspect(found.fields.map((entry) => entry.field));
    }
    const key = calculationListKey(snapshot);
    if (key !== this.drawnKey) {
      this.drawnKey = key;
      this.list.replaceChildren(...(snapshot.calculations ?? []).map((calculation) => this.row(calculation, snapshot)));
    }
    this.applyBusy();
  }

  error(message: string): void {
    this.pending = null;
    this.setStatus(message, true);
    this.applyBusy();
  }

  disconnected(): void {
    if (this.pending !== null) this.error(CONNECTION_CHANGED);
  }

  private start(kind: string, recomputing: string | null): void {
    const known = new Set((this.snapshot?.calculations ?? []).map((calculation) => calculation.id));
    const requestId = this.handlers.calculate(kind, recomputing);
    this.pending = { requestId, recomputing, known };
    this.setStatus(startText(recomputing !== null), false);
    this.applyBusy();
  }

  private row(calculation: CalculationMeta, snapshot: SharedSnapshotMeta): HTMLElement {
    const row = element('div', 'trnv-calculation', undefined, `calculation-${calculation.id}`);
    const inspect = button('Inspect fields', 'calculation-inspect', true);
    inspect.addEventListener('click', () => this.handlers.inspect(calculation.fields.map((entry) => entry.field)));
    const recompute = button('Recompute on current visible subset', 'calculation-recompute', true);
    recompute.addEventListener('click', () => this.start(calculation.kind, calculation.id));
    const details = element('details');
    details.append(element('summary', undefined, 'Definition and fields'), element('p', undefined, calculation.semantics), element('p', undefined, calculationFieldsText(calculation)));
    const actions = element('div', 'trnv-data-actions');
    actions.append(inspect, recompute);
    row.append(element('h4', undefined, calculationHeading(calculation)), element('p', 'trnv-hint', calculationSummary(calculation, snapshot)), actions, details);
    return row;
  }

  private setStatus(text: string, failed: boolean): void {
    this.status.textContent = text;
    this.status.className = failed ? 'trnv-error' : 'trnv-hint';
  }

  private applyBusy(): void {
    const busy = busyState(this.snapshot, this.pending !== null);
    this.calculateButton.disabled = busy.calculate;
    this.calculateButton.title = busy.tooltip;
    this.kind.disabled = busy.others;
    for (const recompute of this.list.querySelectorAll<HTMLButtonElement>('[data-testid="calculation-recompute"]')) recompute.disabled = busy.others;
  }
}
