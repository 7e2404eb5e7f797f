// The texts that tell the user when they are not looking at everything: the truncation banner,
// the status block's lines and the summary panel's heading. Pure, so the wording is checked
// without a page; the controller places them as text, never as markup.
import type { BoundInfo } from '../wire/records.js';

/** US English digit grouping ("1,234"). */
export function grouped(value: number): string {
  return value.toLocaleString('en-US');
}

/**
 * The banner of a bounded answer, or null when nothing was cut. The server's picture renderer
 * draws the same wording into its pictures, so the two must match word for word. The link total
 * is "up to": the server counts every edge its walk found and refused, and a walk in both
 * directions can find one edge from either end.
 */
export function truncationBanner(
  truncated: boolean,
  returned: number,
  total: number,
  unit: string,
  linkBound: BoundInfo | null = null,
): string | null {
  const clauses: string[] = [];
  if (truncated) clauses.push(`${grouped(returned)} of ${grouped(total)} ${unit}`);
  if (linkBound !== null && linkBound.truncated) clauses.push(`${grouped(linkBound.returned)} of up to ${grouped(linkBound.total)} links`);
  return clauses.length === 0 ? null : `showing ${clauses.join(' and ')}`;
}

export type StatusTone = 'plain' | 'warn' | 'error';

export interface StatusLine {
  text: string;
  tone: StatusTone;
}

export interface StatusFacts {
  connected: boolean;
  tier: string | null;
  meta: {
    nodeCount: number;
    edgeCount: number;
    nodeBound: BoundInfo;
    edgeBound: BoundInfo;
  } | null;
  slotCount: number;
  tombstoneCount: number;
  filterLine: string | null;
  banner: string | null;
  noWebGL2: boolean;
  failure: string | null;
}

/** The status block, line by line, in its fixed order. */
export function statusLines(facts: StatusFacts): StatusLine[] {
  const lines: StatusLine[] = [{ text: facts.connected ? 'connected' : 'disconnected', tone: 'plain' }];
  if (facts.tier !== null) lines.push({ text: `tier ${facts.tier}`, tone: 'plain' });
  const meta = facts.meta;
  if (meta !== null) {
    lines.push({ text: `${grouped(meta.nodeCount)} nodes / ${grouped(meta.edgeCount)} edges`, tone: 'plain' });
    // Plain digits here: these two repeat the server's own wording.
    if (meta.nodeBound.truncated) lines.push({ text: `showing ${meta.nodeBound.returned} of ${meta.nodeBound.total} types`, tone: 'warn' });
    if (meta.edgeBound.truncated) {
      lines.push({ text: `showing ${meta.edgeBound.returned} of ${meta.edgeBound.total} relationships`, tone: 'warn' });
    }
  }
  if (facts.slotCount > 0) {
    const collapsed = facts.tombstoneCount > 0 ? ` / ${grouped(facts.tombstoneCount)} collapsed` : '';
    lines.push({ text: `${grouped(facts.slotCount)} loaded slots${collapsed}`, tone: 'plain' });
  }
  if (facts.filterLine !== null) lines.push({ text: facts.filterLine, tone: 'warn' });
  if (facts.banner !== null) lines.push({ text: facts.banner, tone: 'warn' });
  if (facts.noWebGL2) lines.push({ text: 'no WebGL2 on this device', tone: 'error' });
  if (facts.failure !== null) lines.push({ text: facts.failure, tone: 'error' });
  return lines;
}

/** Text escaped for a place where markup would be read. */
export function escapeText(text: string): string {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

/** The status block as markup: every text escaped, lines joined by line breaks. */
export function statusMarkup(lines: readonly StatusLine[]): string {
  return lines
    .map((line) => {
      const text = escapeText(line.text);
      return line.tone === 'plain' ? text : `<span class="trnv-${line.tone}">${text}</span>`;
    })
    .join('\n');
}

export function summaryHeading(coreTypeCount: number): string {
  return `${grouped(coreTypeCount)} node types — too many to draw`;
}

/** The notices the workspace's notice bar carries, in order. */
export function notices(filterLine: string | null, banner: string | null, failure: string | null): { kind: 'filter' | 'truncation' | 'error'; message: string }[] {
  const out: { kind: 'filter' | 'truncation' | 'error'; message: string }[] = [];
  if (filterLine !== null) out.push({ kind: 'filter', message: filterLine });
  if (banner !== null) out.push({ kind: 'truncation', message: banner });
  if (failure !== null) out.push({ kind: 'error', message: failure });
  return out;
}

/** What a refused request says where it lands. */
export function conflictText(kind: string, message: string): string {
  return kind === 'subset'
    ? `Shared view changed: ${message}. Review and apply again.`
    : `Shared view changed: ${message}. Review the current filters and apply again.`;
}
