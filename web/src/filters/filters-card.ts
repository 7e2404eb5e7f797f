// The Filters card: edits the shared view's list of subset filters and shows the counts and value
// distributions the server computed for them. Every edit hands the complete new list to `apply`
// (one "subset" request) and the card waits; it redraws only from the next acknowledged shared
// snapshot, so a filter exists here once the shared view lists it. It holds no filter of its own.
import { button, element, option } from '../shell/dom.js';
import { fieldKey, fieldLabel } from '../view/fields.js';
import type { CalculationMeta, FieldRef, SubsetFilter, SubsetSnapshot } from '../wire/records.js';
import {
  buildPredicate,
  countsText,
  describeFilter,
  distributionLines,
  FIELD_SOURCES,
  type FieldSource,
  FILTER_KINDS,
  type FilterKind,
  filterId,
  usesField,
  VALUE_TYPES,
  type ValueType,
  withToggled,
  without,
} from './predicate.js';

export const FILTERS_INITIAL = 'Filters apply to loaded instances and their relationships.';
export const APPLYING = 'Applying to the shared view…';

function labelled<T extends HTMLElement>(control: T, label: string): T {
  control.setAttribute('aria-label', label);
  return control;
}

function textBox(placeholder: string): HTMLInputElement {
  const box = labelled(element('input', 'trnv-input'), placeholder);
  box.placeholder = placeholder;
  return box;
}

function checkbox(text: string): { label: HTMLLabelElement; box: HTMLInputElement } {
  const label = element('label', 'trnv-row');
  const box = element('input', 'trnv-checkbox');
  box.type = 'checkbox';
  label.append(box, document.createTextNode(text));
  return { label, box };
}

export class Filters {
  private acknowledged: SubsetFilter[] = [];
  private calculations: CalculationMeta[] = [];
  private types: string[] = [];
  private relations: string[] = [];
  private serial = 0;

  private readonly status: HTMLElement;
  private readonly active: HTMLElement;
  private readonly distributions: HTMLElement;
  private readonly kind: HTMLSelectElement;
  private readonly choices: HTMLSelectElement;
  private readonly source: HTMLSelectElement;
  private readonly propertyName: HTMLInputElement;
  private readonly calculated: HTMLSelectElement;
  private readonly valueType: HTMLSelectElement;
  private readonly values: HTMLInputElement;
  private readonly minimum: HTMLInputElement;
  private readonly maximum: HTMLInputElement;
  private readonly includeNull: { label: HTMLLabelElement; box: HTMLInputElement };
  private readonly includeMissing: { label: HTMLLabelElement; box: HTMLInputElement };
  private readonly applyButton: HTMLButtonElement;
  private readonly clearButton: HTMLButtonElement;

  constructor(
    host: HTMLElement,
    private readonly apply: (filters: SubsetFilter[]) => void,
    private readonly now: () => number = Date.now,
  ) {
    const card = element('section', 'trnv-section', undefined, 'filters-card');
    // The status line carries the id the refusals have always been read by.
    this.status = element('div', 'trnv-hint', FILTERS_INITIAL, 'filters-message');
    this.status.setAttribute('role', 'status');
    this.active = element('div', undefined, undefined, 'filters-active');
    this.distributions = element('div', undefined, undefined, 'filters-distributions');

    this.kind = labelled(element('select', 'trnv-select', undefined, 'filter-kind'), 'Filter kind');
    this.kind.append(...FILTER_KINDS.map((kind) => option(kind, kind)));
    this.kind.addEventListener('change', () => this.layoutForm());
    this.choices = labelled(element('select', 'trnv-select', undefined, 'filter-choices'), 'Types or relationships');
    this.choices.multiple = true;
    this.source = labelled(element('select', 'trnv-select', undefined, 'filter-source'), 'Field source');
    this.source.append(...FIELD_SOURCES.map((source) => option(source, source)));
    this.source.addEventListener('change', () => {
      if ((this.source.value as FieldSource) === 'calculated field') this.valueType.value = 'int64';
      this.layoutForm();
    });
    this.propertyName = textBox('Property name');
    this.propertyName.dataset.testid = 'filter-property';
    this.calculated = labelled(element('select', 'trnv-select', undefined, 'filter-calculated'), 'Calculated filter field');
    this.valueType = labelled(element('select', 'trnv-select', undefined, 'filter-value-type'), 'Value type');
    this.valueType.append(...VALUE_TYPES.map((type) => option(type, type)));
    this.values = textBox('Values, separated by commas');
    this.values.dataset.testid = 'filter-values';
    this.minimum = textBox('Minimum (inclusive, optional)');
    this.minimum.dataset.testid = 'filter-min';
    this.maximum = textBox('Maximum (inclusive, optional)');
    this.maximum.dataset.testid = 'filter-max';
    this.includeNull = checkbox(' Include null');
    this.includeMissing = checkbox(' Include missing');
    this.applyButton = button('Apply filter', 'filter-apply');
    this.applyButton.addEventListener('click', () => this.applyForm());
    this.clearButton = button('Clear filters', 'filter-clear');
    this.clearButton.addEventListener('click', () => this.send([]));

    const form = element('div', 'trnv-filter-form');
    form.append(
      this.kind,
      this.choices,
      this.source,
      this.propertyName,
      this.calculated,
      this.valueType,
      this.values,
      this.minimum,
      this.maximum,
      this.includeNull.label,
      this.includeMissing.label,
      this.applyButton,
      this.clearButton,
    );
    card.append(element('h3', 'trnv-section-title', 'Filters'), this.status, this.active, form, this.distributions);
    host.append(card);
    this.layoutForm();
  }

  /** The choice lists: node type names and relationship names. */
  setSchema(types: readonly string[], relations: readonly string[]): void {
    this.types = [...types];
    this.relations = [...relations];
    this.layoutForm();
  }

  /** Refills the calculated-field picker, keeping the choice when its field is still offered. */
  setCalculations(calculations: readonly CalculationMeta[]): void {
    this.calculations = [...calculations];
    const chosen = this.calculated.value;
    const options = this.calculationFields().map((field) => option(fieldLabel(field, this.calculations), fieldKey(field)));
    this.calculated.replaceChildren(...options);
    if (options.some((candidate) => candidate.value === chosen)) this.calculated.value = chosen;
    this.layoutForm();
  }

  update(subset: SubsetSnapshot): void {
    this.acknowledged = [...(subset.predicates ?? [])];
    this.setBusy(false);
    this.status.textContent = countsText(subset.counts);
    this.status.className = 'trnv-hint';
    this.active.replaceChildren(...this.acknowledged.map((filter) => this.filterRow(filter)));
    this.distributions.replaceChildren(
      ...(subset.distributions ?? []).flatMap((distribution) => distributionLines(distribution).map((line) => element('p', 'trnv-hint', line))),
    );
  }

  /** A refusal or a local error; the acknowledged list stays as it is. */
  error(message: string): void {
    this.status.textContent = message;
    this.status.className = 'trnv-error';
    this.setBusy(false);
  }

  private calculationFields(): FieldRef[] {
    return this.calculations.flatMap((calculation) => calculation.fields.map((entry) => entry.field));
  }

  private filterRow(filter: SubsetFilter): HTMLElement {
    const kind = filter.predicate.kind;
    const row = element('div', 'trnv-row', undefined, 'filter-row');
    const enabled = labelled(element('input', 'trnv-checkbox'), `Enable ${kind} filter`);
    enabled.type = 'checkbox';
    enabled.checked = filter.enabled;
    enabled.addEventListener('change', () => this.send(withToggled(this.acknowledged, filter.id, enabled.checked)));
    const remove = labelled(button('Remove', undefined, true), `Remove ${kind} filter`);
    remove.addEventListener('click', () => this.send(without(this.acknowledged, filter.id)));
    row.append(enabled, element('span', undefined, describeFilter(filter.predicate, this.calculations)), remove);
    return row;
  }

  private layoutForm(): void {
    const kind = this.kind.value as FilterKind;
    const listed = kind === 'type' || kind === 'relation';
    this.choices.hidden = !listed;
    const names = kind === 'relation' ? this.relations : this.types;
    this.choices.replaceChildren(...names.map((name) => option(name, name)));
    const field = usesField(kind);
    const calculated = (this.source.value as FieldSource) === 'calculated field';
    this.source.hidden = !field;
    this.includeNull.label.hidden = !field;
    this.includeMissing.label.hidden = !field;
    this.propertyName.hidden = !field || calculated;
    this.calculated.hidden = !field || !calculated;
    this.valueType.hidden = kind !== 'category';
    this.values.hidden = kind !== 'category';
    this.minimum.hidden = kind !== 'numeric-range';
    this.maximum.hidden = kind !== 'numeric-range';
  }

  private applyForm(): void {
    const built = buildPredicate({
      kind: this.kind.value as FilterKind,
      choices: [...this.choices.selectedOptions].map((choice) => choice.value),
      source: this.source.value as FieldSource,
      propertyName: this.propertyName.value,
      calculatedKey: this.calculated.value,
      calculatedFields: this.calculationFields(),
      valueType: this.valueType.value as ValueType,
      values: this.values.value,
      minimum: this.minimum.value,
      maximum: this.maximum.value,
      includeNull: this.includeNull.box.checked,
      includeMissing: this.includeMissing.box.checked,
    });
    if ('error' in built) {
      this.error(built.error);
      return;
    }
    this.serial += 1;
    this.send([...this.acknowledged, { id: filterId(this.now(), this.serial), enabled: true, predicate: built.predicate }]);
  }

  private send(filters: SubsetFilter[]): void {
    this.apply(filters);
    this.status.textContent = APPLYING;
    this.status.className = 'trnv-hint';
    this.setBusy(true);
  }

  private setBusy(busy: boolean): void {
    this.applyButton.disabled = busy;
    this.clearButton.disabled = busy;
  }
}
