// The four interaction concepts (hovered, emphasized, highlighted, selected) and the projection
// that hides slots from all of them. The hidden set is a view over the lists, never an edit of
// them: clearing a filter gives the selection back.

/** What the interaction state needs of the renderer. */
export interface InteractionRenderer {
  getNeighboringPointIndices(index: number): number[];
  getConnectedLinkIndices(index: number): number[];
  setConfigPartial(config: InteractionConfig): void;
}

export interface InteractionConfig {
  focusedPointIndex: number | undefined;
  highlightedPointIndices: number[] | undefined;
  highlightedLinkIndices: number[] | undefined;
  outlinedPointIndices: number[] | undefined;
}

export class InteractionState {
  private hovered: number | null = null;
  private emphasized: number[] = [];
  private emphasizedLinks: number[] = [];
  private highlighted: number[] = [];
  private selected: number[] = [];
  private hidden: ReadonlySet<number> = new Set();

  /** Returns whether anything changed, so a pointer resting on one point uploads nothing. */
  hover(renderer: Pick<InteractionRenderer, 'getNeighboringPointIndices' | 'getConnectedLinkIndices'>, slot: number | null): boolean {
    if (slot === this.hovered) return false;
    this.hovered = slot;
    if (slot === null) {
      this.emphasized = [];
      this.emphasizedLinks = [];
    } else {
      // The hovered point is part of its own emphasis, or it would be greyed out itself.
      this.emphasized = [slot, ...renderer.getNeighboringPointIndices(slot).filter((n) => n !== slot)];
      this.emphasizedLinks = [...renderer.getConnectedLinkIndices(slot)];
    }
    return true;
  }

  setHighlighted(slots: readonly number[]): void {
    this.highlighted = [...slots];
  }
  setSelected(slots: readonly number[]): void {
    this.selected = [...slots];
  }
  setHidden(hidden: ReadonlySet<number>): void {
    this.hidden = hidden;
  }

  private visible(slots: readonly number[]): number[] {
    return slots.filter((slot) => !this.hidden.has(slot));
  }

  get hoveredSlot(): number | null {
    return this.hovered !== null && !this.hidden.has(this.hovered) ? this.hovered : null;
  }
  get emphasizedSlots(): number[] {
    return this.visible(this.emphasized);
  }
  get highlightedSlots(): number[] {
    return this.visible(this.highlighted);
  }
  get selectedSlots(): number[] {
    return this.visible(this.selected);
  }
  get allSelectedSlots(): number[] {
    return [...this.selected];
  }

  /** Never an empty list: an empty highlight list would grey out the whole graph. */
  toConfig(): InteractionConfig {
    const emphasized = this.emphasizedSlots;
    const selected = this.selectedSlots;
    return {
      focusedPointIndex: this.hoveredSlot ?? undefined,
      highlightedPointIndices: emphasized.length > 0 ? emphasized : undefined,
      highlightedLinkIndices: this.emphasizedLinks.length > 0 && emphasized.length > 0 ? [...this.emphasizedLinks] : undefined,
      outlinedPointIndices: selected.length > 0 ? selected : undefined,
    };
  }

  apply(renderer: Pick<InteractionRenderer, 'setConfigPartial'>): void {
    renderer.setConfigPartial(this.toConfig());
  }
}
