// The requests and sentences of a revision-bound export: what the dialog sends for a preview or a
// download, how a refusal reads, and what the status line says about an offer.
import type { RevisionStamp } from '../wire/records.js';

export type OutputScope = 'visible' | 'loaded-induced';
export type OutputFormat = 'graphml' | 'gexf' | 'csv' | 'csv-edges' | 'json' | 'svg' | 'png';

export const SETTINGS_CHANGED = 'Settings changed. Preview again before downloading.';
export const VIEW_CHANGED = 'The shared view changed. Preview again before downloading.';
export const CAPTURING = 'Capturing preview…';
export const NO_PREVIEW = 'The server returned no export preview.';

/** The body of both preview requests; a download adds `preview_digest`. */
export interface ScopedExportRequest {
  scope: OutputScope;
  expected: RevisionStamp;
  subset_revision: string;
  format: OutputFormat;
  width?: number;
  height?: number;
  seed?: number;
  theme?: string;
  kernel?: string;
}

export interface OutputPreview {
  stamp: RevisionStamp;
  scope: OutputScope;
  nodes: number;
  edges: number;
  format: string;
  preview_digest: string;
  notes: string[];
}

export interface RenderedSummary {
  layout_kernel: string;
  names_shown?: number | null;
  nodes: number;
  folded: number;
  banners: string[];
}

/** The picture preview's answer; a graph format's answer is the `OutputPreview` itself. */
export interface ImagePreviewAnswer {
  preview: OutputPreview;
  image_base64?: string;
  rendered?: RenderedSummary;
}

export function isImageFormat(format: OutputFormat): format is 'svg' | 'png' {
  return format === 'svg' || format === 'png';
}

export function scopedRequest(
  scope: OutputScope,
  format: OutputFormat,
  stamp: RevisionStamp,
  subsetRevision: string,
  size: { width: number; height: number },
): ScopedExportRequest {
  const request: ScopedExportRequest = { scope, expected: { ...stamp }, subset_revision: subsetRevision, format };
  if (!isImageFormat(format)) return request;
  return { ...request, width: size.width, height: size.height, seed: 0, theme: 'dark', kernel: 'auto' };
}

/** A refused answer's own words: its "message", else its "error", else the status. */
export async function refusalText(response: Response): Promise<string> {
  let body: unknown = null;
  try {
    body = await response.json();
  } catch {
    body = null;
  }
  const answer = (typeof body === 'object' && body !== null ? body : {}) as { message?: unknown; error?: unknown };
  if (typeof answer.message === 'string') return answer.message;
  if (typeof answer.error === 'string') return answer.error;
  return `Export refused (${response.status}).`;
}

/** The status line over an offer. */
export function offerStatus(preview: OutputPreview, request: ScopedExportRequest, rendered?: RenderedSummary): string {
  const image = isImageFormat(request.format);
  let text = `${image ? 'Deterministic server image' : 'Graph export'} · ${preview.scope} · ${preview.nodes} nodes · ${preview.edges} relations · revision ${preview.stamp.revision}`;
  if (image) text += ` · ${request.width} × ${request.height} pixels`;
  text += `. ${preview.notes.join(' ')}`;
  if (rendered !== undefined) {
    // The renderer counts the names it placed only when it meant to name every node; without its
    // count the number of names drawn is not known, and the node count is not it.
    const names = rendered.names_shown === undefined || rendered.names_shown === null ? '' : `${rendered.names_shown} names shown; `;
    text += ` Layout: ${rendered.layout_kernel}. ${names}${rendered.folded} nodes folded. ${rendered.banners.join(' ')}`;
  }
  return text;
}

export function downloadedStatus(preview: OutputPreview): string {
  return `Downloaded ${preview.nodes} nodes and ${preview.edges} relations from revision ${preview.stamp.revision}.`;
}
