// The "Selected type" card: which field colours and sizes the nodes and which property captions
// the type, filled from the property statistics of the type last described. The pickers show the
// shared choice; a change is only asked for, and shows once the shared view has taken it.
import { type PropertyStat, statLabel } from '../../canvas/appearance.js';
import { fieldKey, fieldLabel } from '../../view/fields.js';
import type { CalculationMeta, FieldRef } from '../../wire/records.js';
import { element, field, grouped, option, setNote } from '../dom.js';
import type { PropertyStatReply, PropertyStatsResponse } from '../../wire/replies.js';

export const CALCULATED_GROUP = 'Frozen calculated fields';

export interface SelectedTypeActions {
  setColorBy: (field: FieldRef | null) => void;
  setSizeBy: (field: FieldRef | null) => void;
  setCaptionBy: (nodeType: string, property: string | null) => void;
}

export function pickerStat(stat: PropertyStatReply): PropertyStat {
  return { name: stat.name, distinct_count: stat.unique, non_null_count: stat.non_null, approximate: stat.approx };
}

/** The note under the pickers and whether it warns. */
export function appearanceNote(stats: PropertyStatsResponse, offered: number, approximate: number): { text: string; warn: boolean } {
  const parts = [`${stats.node_type}: ${grouped.format(stats.node_count)} nodes`];
  if (stats.sampled) parts.push(`statistics are approximate — tarnel samples above ${grouped.format(stats.exact_scan_ceiling)} nodes`);
  else if (approximate > 0) parts.push(`${approximate} of ${offered} channels report approximate distinct counts`);
  return { text: parts.join(' · '), warn: stats.sampled || approximate > 0 };
}

/** Identifies the calculations as the pickers list them: ids, kinds and fields. */
export function calculationsKey(calculations: readonly CalculationMeta[]): string {
  return JSON.stringify(calculations.map((c) => [c.id, c.kind, c.fields.map((f) => fieldKey(f.field))]));
}

export class SelectedTypeCard {
  readonly colorBy: HTMLSelectElement;
  readonly sizeBy: HTMLSelectElement;
  readonly captionBy: HTMLSelectElement;
  private readonly captionField: HTMLLabelElement;
  private readonly note: HTMLDivElement;
  /** The field behind each colour or size option, by its field key. */
  private readonly fields = new Map<string, FieldRef>();
  /** Shared choices this page had not offered, listed so that they can be chosen again. */
  private readonly shared = new Map<string, FieldRef>();
  private calculations: readonly CalculationMeta[] = [];
  private calculationKey: string | null = null;
  statsType: string | null = null;

  constructor(
    body: HTMLElement,
    private readonly actions: SelectedTypeActions,
  ) {
    this.colorBy = element('select', 'trnv-select', undefined, 'color-by');
    this.sizeBy = element('select', 'trnv-select', undefined, 'size-by');
    this.captionBy = element('select', 'trnv-select', undefined, 'caption-by');
    this.colorBy.append(option('capability', ''));
    this.sizeBy.append(option('uniform', ''));
    this.captionBy.append(option('title (as stored)', ''));
    this.captionField = field('caption by', this.captionBy);
    this.note = element('div', 'trnv-hint', undefined, 'appearance-note');
    body.append(field('colour by', this.colorBy), field('size by', this.sizeBy), this.captionField, this.note);
    this.colorBy.addEventListener('change', () => this.actions.setColorBy(this.chosenField(this.colorBy)));
    this.sizeBy.addEventListener('change', () => this.actions.setSizeBy(this.chosenField(this.sizeBy)));
    this.captionBy.addEventListener('change', () => {
      if (this.statsType === null) return;
      const value = this.captionBy.value;
      this.actions.setCaptionBy(this.statsType, value === '' ? null : value);
    });
    this.hideSingleCaption();
  }

  private chosenField(picker: HTMLSelectElement): FieldRef | null {
    return picker.value === '' ? null : (this.fields.get(picker.value) ?? this.shared.get(picker.value) ?? null);
  }

  private hideSingleCaption(): void {
    this.captionField.hidden = this.captionBy.options.length <= 1;
  }

  /** Returns the number of offered channels and how many of them are approximate. */
  show(stats: PropertyStatsResponse, caption: string | null): { offered: number; approximate: number } {
    this.statsType = stats.node_type;
    const byName = new Map(stats.properties.map((stat) => [stat.name, stat]));
    const candidates = (picker: HTMLSelectElement, first: string, names: readonly string[]): void => {
      const chosen = picker.value;
      const options = [option(first, '')];
      for (const name of names) {
        const property: FieldRef = { kind: 'property', name };
        const key = fieldKey(property);
        const stat = byName.get(name);
        options.push(option(stat ? statLabel(pickerStat(stat)) : name, key));
        this.fields.set(key, property);
      }
      picker.replaceChildren(...options);
      if ([...picker.options].some((o) => o.value === chosen)) picker.value = chosen;
    };
    candidates(this.colorBy, 'capability', stats.categorical_candidates);
    candidates(this.sizeBy, 'uniform', stats.numeric_candidates);
    this.rebuildCalculatedGroups();

    const captions = [option('title (as stored)', '')];
    for (const stat of stats.properties) {
      if (stat.value_type.toLowerCase().includes('string')) captions.push(option(statLabel(pickerStat(stat)), stat.name));
    }
    if (caption !== null && !captions.some((o) => o.value === caption)) captions.push(option(caption, caption));
    this.captionBy.replaceChildren(...captions);
    this.captionBy.value = caption ?? '';
    this.hideSingleCaption();

    const offeredStats = [...stats.categorical_candidates, ...stats.numeric_candidates].flatMap((name) => byName.get(name) ?? []);
    const approximate = offeredStats.filter((stat) => stat.approx).length;
    const note = appearanceNote(stats, offeredStats.length, approximate);
    setNote(this.note, note.text, note.warn ? 'warn' : 'plain');
    return { offered: offeredStats.length, approximate };
  }

  /** The shared colour and size choice, listed under its label when this page has not offered it. */
  setSelection(color: FieldRef | null, size: FieldRef | null): void {
    for (const [picker, chosen] of [
      [this.colorBy, color],
      [this.sizeBy, size],
    ] as const) {
      if (chosen === null) {
        picker.value = '';
        continue;
      }
      const key = fieldKey(chosen);
      if (![...picker.options].some((o) => o.value === key)) picker.append(option(fieldLabel(chosen, this.calculations), key));
      if (!this.fields.has(key)) this.shared.set(key, chosen);
      picker.value = key;
    }
  }

  setCalculations(calculations: readonly CalculationMeta[]): void {
    const key = calculationsKey(calculations);
    if (key === this.calculationKey) return;
    this.calculationKey = key;
    this.calculations = calculations;
    for (const [fieldKeyText, remembered] of [...this.fields]) if (remembered.kind === 'derived') this.fields.delete(fieldKeyText);
    this.rebuildCalculatedGroups();
  }

  private rebuildCalculatedGroups(): void {
    for (const picker of [this.colorBy, this.sizeBy]) {
      const chosen = picker.value;
      for (const group of [...picker.querySelectorAll('optgroup')]) if (group.label === CALCULATED_GROUP) group.remove();
      const group = element('optgroup');
      group.label = CALCULATED_GROUP;
      for (const calculation of this.calculations) {
        for (const calculated of calculation.fields) {
          const key = fieldKey(calculated.field);
          this.fields.set(key, calculated.field);
          group.append(option(calculated.label, key));
        }
      }
      if (group.children.length > 0) picker.append(group);
      picker.value = [...picker.options].some((o) => o.value === chosen) ? chosen : '';
    }
  }

  setCaption(property: string | null): void {
    const value = property ?? '';
    if (![...this.captionBy.options].some((o) => o.value === value)) {
      this.captionBy.append(option(property ?? 'title (as stored)', value));
    }
    this.captionBy.value = value;
    this.hideSingleCaption();
  }
}
