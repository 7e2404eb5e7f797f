// The export card over the graph canvas: one quick-export link per graph format, each an ordinary
// link the browser saves by itself (the server's Content-Disposition names the file), and the way
// into the scoped export dialog. The links carry the loaded nodes and the relations among them;
// while nothing is loaded they carry no URL at all, since the server refuses an empty export.
import { CANVAS_CORNER_ATTRIBUTE } from '../canvas/fit.js';
import { button, element, grouped } from '../shell/dom.js';
import type { SharedSnapshotMeta } from '../wire/records.js';
import { apiUrl } from '../wire/urls.js';
import { ScopedExport } from './scoped-export.js';

/** The quick-export formats, in the order the card shows them. */
export const FORMATS = [
  { format: 'graphml', label: 'GraphML', hint: 'Gephi, yEd, Cytoscape' },
  { format: 'gexf', label: 'GEXF', hint: "Gephi's own" },
  { format: 'csv', label: 'CSV nodes', hint: 'id, type, title' },
  { format: 'csv-edges', label: 'CSV edges', hint: 'source, target, type' },
  { format: 'json', label: 'JSON', hint: "D3's nodes and links" },
] as const;

export const EDGE_NOTE =
  'the file carries every edge between the exported nodes — which can be more than the canvas drew, because a link the byte budget refused is still an edge in the graph';

export const NOTHING_TO_EXPORT = 'nothing to export yet — expand a type, or run a query with "show in graph"';

/** The card's note for `instances` loaded nodes. */
export function exportNote(instances: number): string {
  if (instances === 0) return NOTHING_TO_EXPORT;
  return `${grouped.format(instances)} ${instances === 1 ? 'node' : 'nodes'}; ${EDGE_NOTE}`;
}

export function quickExportPath(format: string): string {
  return `api/export?format=${encodeURIComponent(format)}&source=live-view`;
}

export class ExportCard {
  private instances = 0;
  private isOpen = false;
  private readonly toggle: HTMLButtonElement;
  private readonly body: HTMLDivElement;
  private readonly links: HTMLAnchorElement[] = [];
  private readonly note: HTMLDivElement;
  private readonly scoped: ScopedExport;

  constructor(container: HTMLElement, dialogHost: HTMLElement) {
    const card = element('div', 'trnv-export', undefined, 'export-card');
    card.setAttribute(CANVAS_CORNER_ATTRIBUTE, '');
    this.toggle = element('button', 'trnv-button trnv-button-small', undefined, 'export-toggle');
    this.toggle.type = 'button';
    this.toggle.addEventListener('click', () => {
      this.isOpen = !this.isOpen;
      this.paintToggle();
    });
    this.body = element('div', 'trnv-export-body', undefined, 'export-body');
    const scopedButton = button('Preview scoped export…', 'export-scoped', true);
    scopedButton.addEventListener('click', () => this.openScoped(scopedButton));
    this.body.append(scopedButton, element('div', 'trnv-export-hint', 'Quick export: loaded nodes + induced relations'));
    for (const entry of FORMATS) {
      const link = element('a', 'trnv-export-link', undefined, `export-${entry.format}`);
      link.append(element('span', 'trnv-export-name', entry.label), ' ', element('span', 'trnv-export-hint', entry.hint));
      link.download = '';
      link.dataset.format = entry.format;
      this.links.push(link);
      this.body.append(link);
    }
    this.note = element('div', 'trnv-export-hint', undefined, 'export-note');
    this.body.append(this.note);
    card.append(this.toggle, this.body);
    container.append(card);
    this.scoped = new ScopedExport(dialogHost);
    this.paintToggle();
    this.setLoaded(0);
  }

  /** The number of instance nodes an export would carry; called after every redraw. */
  setLoaded(instances: number): void {
    this.instances = instances;
    const enabled = instances > 0;
    for (const link of this.links) {
      link.classList.toggle('trnv-export-disabled', !enabled);
      link.setAttribute('aria-disabled', String(!enabled));
      if (enabled) link.href = apiUrl(quickExportPath(link.dataset.format ?? ''));
      else link.removeAttribute('href');
    }
    this.note.textContent = exportNote(instances);
  }

  get count(): number {
    return this.instances;
  }

  openScoped(opener: HTMLElement): void {
    this.scoped.open(opener);
  }

  /** Every accepted shared snapshot, for the dialog's offer. */
  update(snapshot: SharedSnapshotMeta): void {
    this.scoped.update(snapshot);
  }

  private paintToggle(): void {
    this.toggle.textContent = this.isOpen ? 'export ▾' : 'export ▸';
    this.toggle.setAttribute('aria-expanded', String(this.isOpen));
    this.body.hidden = !this.isOpen;
  }
}
