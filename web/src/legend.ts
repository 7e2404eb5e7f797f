// The legend card: what the current encoding means. Rows enter the page only as text.
import type { Rgba } from './appearance.js';

export interface LegendEntry {
  color: Rgba;
  label: string;
  line?: boolean;
}

export interface LegendSection {
  title: string;
  entries: LegendEntry[];
  note?: string;
}

export function cssRgba(color: Rgba): string {
  const [r, g, b, a] = color;
  return `rgba(${Math.round(r * 255)}, ${Math.round(g * 255)}, ${Math.round(b * 255)}, ${a})`;
}

export class Legend {
  readonly element: HTMLDivElement;
  private readonly toggle: HTMLButtonElement;
  private readonly body: HTMLDivElement;
  private isOpen: boolean;
  entryCount = 0;

  constructor(container: HTMLElement, startOpen = false) {
    this.element = document.createElement('div');
    this.element.className = 'trnv-legend';
    this.element.dataset.testid = 'legend';
    this.toggle = document.createElement('button');
    this.toggle.type = 'button';
    this.toggle.className = 'trnv-legend-toggle';
    this.toggle.dataset.testid = 'legend-toggle';
    this.body = document.createElement('div');
    this.body.className = 'trnv-legend-body';
    this.body.dataset.testid = 'legend-body';
    this.element.append(this.toggle, this.body);
    container.append(this.element);
    this.isOpen = startOpen;
    this.toggle.addEventListener('click', () => {
      this.isOpen = !this.isOpen;
      this.paint();
    });
    this.paint();
  }

  get opened(): boolean {
    return this.isOpen;
  }

  update(sections: readonly LegendSection[]): void {
    this.body.replaceChildren();
    let count = 0;
    for (const section of sections) {
      count += section.entries.length;
      if (section.entries.length === 0 && !section.note) continue;
      const group = document.createElement('div');
      group.className = 'trnv-legend-group';
      const title = document.createElement('div');
      title.className = 'trnv-legend-title';
      title.textContent = section.title;
      group.append(title);
      for (const entry of section.entries) {
        const row = document.createElement('div');
        row.className = 'trnv-legend-row';
        const swatch = document.createElement('span');
        swatch.className = entry.line ? 'trnv-legend-line' : 'trnv-legend-swatch';
        swatch.style.background = cssRgba(entry.color);
        const label = document.createElement('span');
        label.className = 'trnv-legend-label';
        label.textContent = entry.label;
        row.append(swatch, label);
        group.append(row);
      }
      if (section.note) {
        const note = document.createElement('div');
        note.className = 'trnv-legend-note';
        note.textContent = section.note;
        group.append(note);
      }
      this.body.append(group);
    }
    this.entryCount = count;
    this.paint();
  }

  setVisible(visible: boolean): void {
    this.element.hidden = !visible;
  }

  open(): void {
    if (this.isOpen) return;
    this.isOpen = true;
    this.paint();
  }

  private paint(): void {
    this.toggle.textContent = `legend (${this.entryCount}) ${this.isOpen ? '▾' : '▸'}`;
    this.toggle.setAttribute('aria-expanded', String(this.isOpen));
    this.body.hidden = !this.isOpen;
  }
}

/** One row per colour state other than "value", first-seen order, with its number of nodes. */
export function colorStateEntries(nodes: readonly { color_state: string }[], unset: Rgba): LegendEntry[] {
  const counts = new Map<string, number>();
  for (const node of nodes) {
    if (node.color_state === 'value') continue;
    counts.set(node.color_state, (counts.get(node.color_state) ?? 0) + 1);
  }
  return [...counts].map(([state, count]) => ({ color: unset, label: `${state} · ${count}` }));
}
