// The sentences of the saved views dialog and its header marker, built from the server's answers
// alone: the storage note of a catalog, the marker, a save's outcome, a refusal and a recovery
// checkpoint. Nothing here touches the page.
import type { CatalogEntry, HistoryEntry, SaveResult, SavedViewMarker, ViewCatalog, ViewReference, ViewStorage } from '../wire/records.js';
import { selectionKey } from './keys.js';

export const UNSAVED_MARKER = 'Unsaved exploration';
export const CHECKING_STORAGE = 'Checking save storage…';
export const STORAGE_UNAVAILABLE = 'Save storage is unavailable. Refresh the list before saving.';
export const WAITING = 'Waiting for acknowledgement…';
export const NO_VIEWS = 'No named views saved.';

const MIB = 1_048_576;

/** Where saves go now and how much the catalog holds. */
export function storageNote(catalog: ViewCatalog): string {
  const session = catalog.save_storage === 'session';
  const scope = session
    ? `Session only — saved views are lost when this server closes. ${catalog.eligibility?.reason ?? ''}`
    : 'Durable candidate — source identity is checked on save; the result may be session only.';
  const limits = session ? catalog.limits.session : catalog.limits.durable;
  const mib = (bytes: number) => Math.round(bytes / MIB);
  return `${scope} Limit: ${limits.max_views} views / ${mib(limits.max_bytes)} MiB; ${mib(catalog.limits.max_view_bytes)} MiB per view.`;
}

export function geometryNote(layoutKernel: string): string {
  return layoutKernel === 'simulation'
    ? 'Live layout: restoration recomputes geometry. The current camera position is not saved.'
    : 'Static layout: server positions are saved. Framing uses the restore option below; the current camera position is not saved.';
}

export interface MarkerState {
  text: string;
  title: string | null;
  dirty: boolean;
  storage: ViewStorage | null;
}

/** The header marker: the saved view this exploration is, and whether it moved since. */
export function markerState(marker: SavedViewMarker | null | undefined, current: readonly ViewReference[]): MarkerState {
  if (!marker) return { text: UNSAVED_MARKER, title: null, dirty: false, storage: null };
  const dirty = marker.dirty || selectionKey(marker.selected ?? []) !== selectionKey(current);
  const storage = marker.storage === 'session' ? 'session only' : 'saved';
  return {
    text: `${marker.name} · ${storage}${dirty ? ' · unsaved changes' : ''}`,
    title: `${marker.storage} / ${marker.name}`,
    dirty,
    storage: marker.storage,
  };
}

/** The text after a save; `localChanged` says the selection moved while it was in flight. */
export function saveMessage(result: SaveResult, localChanged: boolean): string {
  const storage = result.saved.storage === 'session' ? 'session only; lost when this server closes' : 'durable';
  const head = `Saved “${result.saved.name}” (${storage})`;
  if (result.marker_applied && !result.dirty && !localChanged) return `${head}.`;
  return `${head}, but the current view changed. Its saved copy is intact; current changes remain unsaved.`;
}

/** A refusal in the server's own words; 409 says the shared view moved first. */
export function refusalText(status: number, body: string): string {
  let text = body;
  try {
    const parsed: unknown = JSON.parse(body);
    if (typeof parsed === 'object' && parsed !== null) {
      const record = parsed as Record<string, unknown>;
      const said = 'error' in record ? record.error : record.message;
      if (said !== undefined) text = typeof said === 'string' ? said : JSON.stringify(said);
    }
  } catch {
    // Not JSON (a proxy's refusal): the body as it came.
  }
  return status === 409 ? `Shared view changed. Review the current state before retrying. ${text}` : `Request refused (${status}): ${text}`;
}

/** An error as the dialog shows it: "Error: " and its message. */
export function errorText(error: unknown): string {
  return String(error instanceof Error ? error : new Error(String(error)));
}

export function catalogRowText(entry: CatalogEntry): string {
  return `${entry.name} · ${entry.storage === 'session' ? 'session only' : 'durable'}`;
}

export function catalogRowTitle(entry: CatalogEntry): string {
  return `Saved ${new Date(entry.saved_at * 1000).toLocaleString()}`;
}

export function historyHeadline(entries: number, evicted: string | number): string {
  return `${entries} retained checkpoints · ${evicted} evicted. Up to 20 checkpoints / 16 MiB are retained in this session.`;
}

/** One checkpoint: its action in bold, then the revisions and what the change returned. */
export function historyEntryText(entry: HistoryEntry): { action: string; detail: string } {
  const action = entry.action;
  const parts = [action.kind, action.label, action.node_type, action.relationship, action.direction].filter(
    (part): part is string => part !== null && part !== undefined,
  );
  let detail = ` · revision ${entry.before.revision} → ${entry.after.revision}`;
  if (action.nodes) {
    detail += ` · ${action.nodes.returned} nodes returned${action.nodes.truncated ? ` / at least ${action.nodes.total} found` : ''}`;
  }
  if (action.relations) {
    detail += ` · ${action.relations.returned} relationships returned${action.relations.truncated ? ` / up to ${action.relations.total} found` : ''}`;
  }
  return { action: parts.join(' · '), detail };
}
