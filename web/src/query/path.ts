// The Path card of the Query destination: a path of up to three hops assembled from pickers that
// offer only hops the meta-graph has, its generated Cypher always on screen, per-hop counts from
// debounced probes and a warning when the answer would pass the server's row ceiling.
import { button, element, field, option, setNote } from '../shell/dom.js';
import { type FilterOperator, type Generated, MAX_PATH_DEPTH, type PathSpec, type PathStep, pathQuery, type StepFilter } from './generate.js';
import { CountProbes, hopLabel, hopValue, pathNote, type ProbeTimers } from './path-probes.js';
import type { Hop, SchemaCache } from './schema.js';

export interface PathHandlers {
  runPath(query: string, params: Generated['params']): void;
  /** The values travel beside the text, which names them $p0, $p1, …. */
  copyToEditor(query: string, params: Generated['params']): void;
  countRows(query: string, params: Generated['params']): Promise<number>;
}

const OPERATORS: Array<[string, FilterOperator]> = [['is', '='], ['contains', 'contains'], ['>', '>'], ['<', '<']];

class FilterRow {
  readonly root = element('div', 'trnv-path-filter');
  private readonly property = element('select', 'trnv-select');
  private readonly operator = element('select', 'trnv-select');
  private readonly value = element('input', 'trnv-input');
  nodeType = '';

  constructor(changed: () => void) {
    for (const [text, value] of OPERATORS) this.operator.append(option(text, value));
    this.value.type = 'text';
    this.value.placeholder = 'value';
    this.property.setAttribute('aria-label', 'filter property');
    this.operator.setAttribute('aria-label', 'filter operator');
    this.value.setAttribute('aria-label', 'filter value');
    this.root.append(this.property, this.operator, this.value);
    for (const control of [this.property, this.operator]) control.addEventListener('change', changed);
    this.value.addEventListener('input', changed);
  }

  point(nodeType: string, schema: SchemaCache): void {
    this.nodeType = nodeType;
    this.root.hidden = nodeType === '';
    if (nodeType !== '') this.fill(schema.propertiesFor(nodeType));
  }

  refill(schema: SchemaCache): void {
    if (this.nodeType !== '') this.fill(schema.propertiesFor(this.nodeType));
  }

  private fill(names: readonly string[]): void {
    const chosen = this.property.value;
    this.property.replaceChildren(option('no filter', ''), ...names.map((name) => option(name, name)));
    this.property.value = names.includes(chosen) ? chosen : '';
  }

  read(): StepFilter | null {
    if (this.root.hidden) return null;
    return { property: this.property.value, operator: this.operator.value as FilterOperator, value: this.value.value };
  }
}

class StepRow {
  readonly root = element('div', 'trnv-path-step');
  readonly picker = element('select', 'trnv-select');
  readonly count = element('span', 'trnv-path-count', '…');
  readonly filter: FilterRow;
  shown: readonly Hop[] | null = null;

  constructor(index: number, changed: () => void, hopChanged: () => void, remove: () => void) {
    this.picker.setAttribute('aria-label', `hop ${index}`);
    this.picker.dataset.testid = `path-hop-${index}`;
    this.count.dataset.testid = `path-count-${index}`;
    const removeButton = button('×', `path-remove-${index}`, true);
    removeButton.setAttribute('aria-label', `remove hop ${index}`);
    removeButton.addEventListener('click', remove);
    this.picker.addEventListener('change', hopChanged);
    this.filter = new FilterRow(changed);
    const line = element('div', 'trnv-row');
    line.append(element('span', 'trnv-hint', `${index}`), this.picker, this.count, removeButton);
    this.root.append(line, this.filter.root);
  }

  chosen(): Hop | null {
    const value = this.picker.value;
    return this.shown?.find((hop) => hopValue(hop) === value) ?? null;
  }

  fill(hops: readonly Hop[]): void {
    const previous = this.picker.value;
    this.shown = hops;
    this.picker.replaceChildren(...hops.map((hop) => option(hopLabel(hop), hopValue(hop))));
    const kept = hops.find((hop) => hopValue(hop) === previous) ?? hops[0];
    if (kept !== undefined) this.picker.value = hopValue(kept);
    this.picker.disabled = hops.length === 0;
  }
}

export class PathBuilder {
  readonly root = element('div', undefined, undefined, 'path-card');
  private readonly start = element('select', 'trnv-select');
  private readonly startFilter: FilterRow;
  private readonly stepsHost = element('div', 'trnv-path-steps');
  private readonly steps: StepRow[] = [];
  private readonly addButton = button('+ hop', 'path-add', true);
  private readonly runButton = button('Run path', 'path-run');
  private readonly copyButton = button('to editor', 'path-copy', true);
  private readonly generated = element('pre', 'trnv-generated', '', 'path-query');
  private readonly note = element('div', 'trnv-hint', '', 'path-note');
  private readonly probes: CountProbes;
  private ceiling = 0;
  private lastCount: number | null = null;

  constructor(
    container: HTMLElement,
    private readonly schema: SchemaCache,
    private readonly handlers: PathHandlers,
    timers?: ProbeTimers,
  ) {
    this.start.dataset.testid = 'path-start';
    this.startFilter = new FilterRow(() => this.refresh());
    const actions = element('div', 'trnv-row');
    actions.append(this.addButton, this.runButton, this.copyButton);
    this.root.append(field('start', this.start), this.startFilter.root, this.stepsHost, actions, this.generated, this.note);
    container.append(this.root);
    this.probes = new CountProbes((query, params) => handlers.countRows(query, params), {
      showCount: (depth, text) => {
        const row = this.steps[depth - 1];
        if (row) row.count.textContent = text;
      },
      lastCount: (count) => {
        this.lastCount = count;
        this.drawNote();
      },
    }, timers);

    this.start.addEventListener('change', () => {
      this.removeFrom(0);
      this.startFilter.point(this.start.value, schema);
      this.refresh();
    });
    this.addButton.addEventListener('click', () => this.addStep());
    this.runButton.addEventListener('click', () => this.act((generated) => handlers.runPath(generated.query, generated.params)));
    this.copyButton.addEventListener('click', () => this.act((generated) => handlers.copyToEditor(generated.query, generated.params)));
    schema.onChange(() => this.refresh(true));
    this.startFilter.point('', schema);
    this.refresh();
  }

  setRowCeiling(rows: number): void {
    this.ceiling = rows;
    this.refresh();
  }

  setNodeTypes(types: readonly string[]): void {
    const chosen = this.start.value;
    this.start.replaceChildren(...types.map((type) => option(type, type)));
    const kept = types.includes(chosen) ? chosen : (types[0] ?? '');
    this.start.value = kept;
    this.startFilter.point(kept, this.schema);
    this.refresh();
  }

  /** The path as the controls describe it now. */
  spec(): PathSpec {
    const steps: PathStep[] = [];
    for (const row of this.steps) {
      const hop = row.chosen();
      if (hop === null) continue;
      steps.push({ relationship: hop.name, direction: hop.direction, nodeType: hop.otherType, filter: row.filter.read() });
    }
    return { start: this.start.value, startFilter: this.startFilter.read(), steps };
  }

  private addStep(): void {
    if (this.steps.length >= MAX_PATH_DEPTH) return;
    const index = this.steps.length + 1;
    const row: StepRow = new StepRow(
      index,
      () => this.refresh(),
      () => {
        row.filter.point(row.chosen()?.otherType ?? '', this.schema);
        this.refresh();
      },
      () => {
        this.removeFrom(index - 1);
        this.refresh();
      },
    );
    this.steps.push(row);
    this.stepsHost.append(row.root);
    this.refresh();
  }

  private removeFrom(index: number): void {
    for (const row of this.steps.splice(index)) row.root.remove();
  }

  private act(send: (generated: Generated) => void): void {
    try {
      send(pathQuery(this.spec()));
    } catch (error) {
      setNote(this.note, error instanceof Error ? error.message : String(error), 'error');
    }
  }

  private refresh(schemaGrew = false): void {
    let from = this.start.value;
    for (const row of this.steps) {
      const hops = from === '' ? [] : this.schema.hopsFrom(from);
      if (row.shown !== hops) {
        row.fill(hops);
        row.filter.point(row.chosen()?.otherType ?? '', this.schema);
      }
      from = row.chosen()?.otherType ?? '';
    }
    if (schemaGrew) {
      this.startFilter.refill(this.schema);
      for (const row of this.steps) row.filter.refill(this.schema);
    }
    this.addButton.disabled = this.steps.length >= MAX_PATH_DEPTH;
    let generated: Generated;
    try {
      if (this.start.value === '') throw new Error('');
      generated = pathQuery(this.spec());
    } catch (error) {
      this.generated.textContent = '';
      this.runButton.disabled = true;
      const message = error instanceof Error ? error.message : String(error);
      if (message === '') setNote(this.note, '', 'plain');
      else setNote(this.note, message, 'error');
      return;
    }
    this.generated.textContent = generated.query;
    this.runButton.disabled = false;
    this.drawNote();
    this.lastCount = null;
    this.probes.reset(this.steps.length, () => this.spec());
  }

  private drawNote(): void {
    const note = pathNote(this.lastCount, this.ceiling, this.steps.length);
    setNote(this.note, note.text, note.warn ? 'warn' : 'plain');
  }
}
