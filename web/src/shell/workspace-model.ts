// What the workspace shell is made of apart from its DOM: the destinations, scopes, drawers and
// notices it names, the hosts and counts it is handed, and the texts and key moves it derives
// from them. Nothing here touches the document.

import { grouped } from './dom.js';

export type Destination = 'explore' | 'data' | 'query';
export type GraphScope = 'schema' | 'instances';
export type DrawerName = 'filters' | 'appearance';
export type NoticeKind = 'filter' | 'truncation' | 'error';

export interface Notice {
  kind: NoticeKind;
  message: string;
}

export interface WorkspaceHandlers {
  destinationChanged?: (destination: Destination) => void;
  setScope: (scope: GraphScope, schemaContext: boolean) => void;
  fitVisible: () => void;
  zoom: (factor: number) => void;
  focusSelection: () => void;
  showSelectionRows: () => void;
  clearSelection: () => void;
  inspectType: (slot: number) => void;
}

export interface PanelHosts {
  inspector: HTMLElement;
  query: HTMLElement;
  data: HTMLElement;
  filters: HTMLElement;
  appearance: HTMLElement;
  layout: HTMLElement;
  revealData: () => void;
  revealQuery: () => void;
}

export interface ScopeCounts {
  loaded: number;
  visible: number;
  selected: number;
  hiddenSelected: number;
  types: number;
  hasSelection: boolean;
  canFocus: boolean;
  sharedSelection?: boolean;
}

/** What the header needs of the session information. */
export interface WorkspaceSession {
  graph: string;
  stats: { node_count: number; edge_count: number };
}

export const DESTINATIONS: readonly Destination[] = ['explore', 'data', 'query'];
export const ZOOM_STEP = 1.25;

export const DESTINATION_TEXT: Record<Destination, string> = { explore: 'Explore', data: 'Data', query: 'Query' };
export const DRAWER_TEXT: Record<DrawerName, string> = { filters: 'Filters', appearance: 'Appearance' };

/** The camera a zoom button moves: the renderer's zoom level, read and set. */
export interface ZoomCamera {
  getZoomLevel(): number;
  zoom(level: number, duration?: number, enableSimulation?: boolean): void;
}

/** A zoom button's step: the current zoom times the factor, at once, without waking the layout. */
export function zoomCamera(camera: ZoomCamera, factor: number): void {
  camera.zoom(camera.getZoomLevel() * factor, 0, false);
}

/** The last component of a graph path, split at either separator; the whole path when that is empty. */
export function graphDisplayName(path: string): string {
  const parts = path.split(/[\\/]/);
  const last = parts[parts.length - 1] ?? '';
  return last === '' ? path : last;
}

/** The destination a tab-list key moves to, or none for any other key. */
export function destinationForKey(current: Destination, key: string): Destination | null {
  const index = DESTINATIONS.indexOf(current);
  const count = DESTINATIONS.length;
  switch (key) {
    case 'ArrowRight':
      return DESTINATIONS[(index + 1) % count] ?? null;
    case 'ArrowLeft':
      return DESTINATIONS[(index + count - 1) % count] ?? null;
    case 'Home':
      return 'explore';
    case 'End':
      return 'query';
    default:
      return null;
  }
}

export function scopeLabelText(destination: Destination, scope: GraphScope, dataScope: string): string {
  if (destination === 'query') return 'Query · source scope';
  if (destination === 'data') return dataScope;
  return scope === 'schema' ? 'Schema · types and relationships' : 'Instances · loaded exploration';
}

export function sourceCountText(session: WorkspaceSession): string {
  return `Source ${grouped.format(session.stats.node_count)} nodes · ${grouped.format(session.stats.edge_count)} relations`;
}

export function countsTooltip(counts: ScopeCounts): string {
  const base = `Instance counts; ${counts.types} schema types are counted separately`;
  return counts.hiddenSelected > 0 ? `${base}; ${counts.hiddenSelected} selected instances are hidden` : base;
}
