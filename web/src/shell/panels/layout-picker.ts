// The layout picker over the canvas. It always shows the kernel the shared view has, never the one a
// click asked for: another tab or an agent may have changed it meanwhile.
import type { LayoutKernelName } from '../../wire/records.js';
import { element, field, grouped, option, setNote } from '../dom.js';

export interface LayoutChoice {
  value: LayoutKernelName;
  text: string;
}

export const LAYOUT_CHOICES: readonly LayoutChoice[] = [
  { value: 'simulation', text: 'live force (GPU)' },
  { value: 'auto', text: 'auto — from the structure' },
  { value: 'radial', text: 'hop rings' },
  { value: 'islands', text: 'packed islands' },
  { value: 'force', text: 'force, held still' },
];
export const GEO_CHOICE: LayoutChoice = { value: 'geo', text: 'map — where they are' };
// The live canvas draws positions only, no coastline or graticule.
export const GEO_HINT = 'positions only — render for the map picture';
export const GEO_WITHDRAWN = 'nothing in this view has a coordinate any more, so the map is not on offer';

export function layoutNote(kernel: LayoutKernelName, liveSlots: number): string {
  if (kernel === 'simulation') return 'the layout runs live on this machine — drag a node to move it';
  const held = `${grouped.format(liveSlots)} nodes placed by the server's ${kernel} layout — held still, so dragging is off`;
  return kernel === 'geo' ? `${held} — ${GEO_HINT}` : held;
}

export class LayoutPicker {
  readonly picker: HTMLSelectElement;
  readonly note: HTMLDivElement;
  private readonly label: HTMLLabelElement;

  constructor(
    host: HTMLElement,
    private readonly choose: (kernel: LayoutKernelName) => void,
  ) {
    this.picker = element('select', 'trnv-select', undefined, 'layout-kernel');
    this.picker.append(...LAYOUT_CHOICES.map((choice) => option(choice.text, choice.value)));
    this.picker.addEventListener('change', () => this.choose(this.picker.value as LayoutKernelName));
    this.label = field('layout', this.picker);
    this.note = element('div', 'trnv-hint', undefined, 'layout-note');
    host.append(this.label, this.note);
  }

  private geoOption(): HTMLOptionElement | undefined {
    return [...this.picker.options].find((o) => o.value === GEO_CHOICE.value);
  }

  hide(): void {
    this.label.remove();
    this.note.remove();
  }

  setGeoAvailable(available: boolean): void {
    const geo = this.geoOption();
    if (available && geo === undefined) {
      this.picker.append(option(GEO_CHOICE.text, GEO_CHOICE.value));
    } else if (!available && geo !== undefined) {
      const wasChosen = geo.selected;
      geo.remove();
      if (wasChosen) {
        this.picker.selectedIndex = 0;
        setNote(this.note, GEO_WITHDRAWN, 'warn');
      }
    }
  }

  show(kernel: LayoutKernelName, liveSlots: number): void {
    if (kernel === GEO_CHOICE.value && this.geoOption() === undefined) this.picker.append(option(GEO_CHOICE.text, GEO_CHOICE.value));
    this.picker.value = kernel;
    setNote(this.note, layoutNote(kernel, liveSlots));
  }

  showError(message: string): void {
    setNote(this.note, message, 'error');
  }
}
