// When a simulation tick copies the tracked positions back from the GPU.
//
//   const pacer = new ReadbackPacer();
//   if (pacer.due(pixelsPerUnit)) { pacer.asked(); ...copy... }   // once per simulation tick
//   pacer.landed(moved, ticks);   // a copy arrived: how far the shown points went, over how many ticks
//   pacer.reset();                // the points moved by other means: the next tick copies
//
// A label is drawn at its point's position in the last copy. Copying every tick costs a round
// trip to the GPU each frame; late in a simulation the points move a fraction of a pixel a tick,
// and a copy then changes no label by as much as a pixel. So a tick copies when the shown points,
// moving as fast as they did between the last two copies, have gone a pixel or more since the
// last copy; and at least every MAX_TICKS_BETWEEN_COPIES ticks, in case they speed up. Until two
// copies of the same list have been compared, every tick copies.

/** The screen distance a shown label may lag behind its point. */
export const PIXEL = 1;
/** A copy at least this often while the simulation runs, whatever the measured speed. */
export const MAX_TICKS_BETWEEN_COPIES = 30;

export class ReadbackPacer {
  private ticks = 0;
  /** The tick whose positions the last copy asked for holds. */
  private copiedAt = -Infinity;
  /** The farthest a shown point moved per tick between the last two copies, in space units. */
  private speed = Infinity;

  /** Counts a simulation tick: true when this tick's positions are to be copied. */
  due(pixelsPerUnit: number): boolean {
    this.ticks += 1;
    const since = this.ticks - this.copiedAt;
    if (since >= MAX_TICKS_BETWEEN_COPIES) return true;
    if (!Number.isFinite(this.speed) || !Number.isFinite(pixelsPerUnit)) return true;
    return since * this.speed * pixelsPerUnit >= PIXEL;
  }

  /** The copy of the current tick was asked for; returns that tick's number. */
  asked(): number {
    this.copiedAt = this.ticks;
    return this.ticks;
  }

  /**
   * A copy arrived. `moved` is the farthest a shown point moved since the copy before it, in
   * space units (0 when no label is shown), over `ticks` ticks; null when the two copies cannot
   * be compared.
   */
  landed(moved: number | null, ticks: number): void {
    this.speed = moved === null || !Number.isFinite(moved) || ticks <= 0 ? Infinity : moved / ticks;
  }

  /** The points were moved other than by the simulation at its measured speed. */
  reset(): void {
    this.speed = Infinity;
  }
}
