// `window.__trnv`: the counts and flags that scripts driving the page read. Published once at
// start-up and then changed in place, so a reader always sees the current values; each value is
// set by the module that owns it.

export interface DeviceFeatures {
  float32Renderable: boolean;
  textureBlendFloat: boolean;
  webgl2: boolean;
}

export interface Truncation {
  returned: number;
  total: number;
  truncated: boolean;
  banner: string | null;
}

export type LayoutMode = 'force' | 'deterministic' | 'static';

export interface DebugState {
  protocolVersion: number;
  tier: string | null;
  layoutMode: LayoutMode;
  layoutKernel: string;
  pointCount: number;
  linkCount: number;
  slotCount: number;
  tombstoneCount: number;
  namedSlots: number;
  ready: boolean;
  simRunning: boolean;
  lastMessageSeq: number;
  positionsHash: string | null;
  deviceFeatures: DeviceFeatures;
  lastSliceKind: string | null;
  compactions: number;
  truncation: Truncation | null;
  zoomLevel: number | null;
  focusedSlots: number[];
  colorBy: string | null;
  sizeBy: string | null;
  hoveredSlot: number | null;
  emphasizedCount: number;
  highlightedCount: number;
  selectedCount: number;
  previewRows: number;
  queryRows: number;
  searchHits: number;
  legendEntries: number;
  exportNodes: number;
  filteredOut: number;
  appearanceCandidates: number;
  approximateStats: number;
  error: string | null;
}

export function newDebugState(layoutMode: LayoutMode = 'force'): DebugState {
  return {
    protocolVersion: 0,
    tier: null,
    layoutMode,
    layoutKernel: 'simulation',
    pointCount: 0,
    linkCount: 0,
    slotCount: 0,
    tombstoneCount: 0,
    namedSlots: 0,
    ready: false,
    simRunning: false,
    lastMessageSeq: -1,
    positionsHash: null,
    deviceFeatures: { float32Renderable: false, textureBlendFloat: false, webgl2: false },
    lastSliceKind: null,
    compactions: 0,
    truncation: null,
    zoomLevel: null,
    focusedSlots: [],
    colorBy: null,
    sizeBy: null,
    hoveredSlot: null,
    emphasizedCount: 0,
    highlightedCount: 0,
    selectedCount: 0,
    previewRows: 0,
    queryRows: 0,
    searchHits: 0,
    legendEntries: 0,
    exportNodes: 0,
    filteredOut: 0,
    appearanceCandidates: 0,
    approximateStats: 0,
    error: null,
  };
}

/** The page's one debug state. */
export const debugState: DebugState = newDebugState();

declare global {
  interface Window {
    __trnv?: DebugState;
  }
}

export function publishDebugState(): void {
  (globalThis as unknown as Window).__trnv = debugState;
}

/**
 * What the WebGL2 device supports. The probe's context is released at once: browsers cap the
 * live WebGL contexts and drop the oldest when the cap is reached, which would be the renderer's.
 */
export function probeDeviceFeatures(doc: Document = document): DeviceFeatures {
  const canvas = doc.createElement('canvas');
  const gl = canvas.getContext('webgl2');
  if (gl === null) return { float32Renderable: false, textureBlendFloat: false, webgl2: false };
  const features = {
    float32Renderable: gl.getExtension('EXT_color_buffer_float') !== null,
    textureBlendFloat: gl.getExtension('EXT_float_blend') !== null,
    webgl2: true,
  };
  gl.getExtension('WEBGL_lose_context')?.loseContext();
  return features;
}
