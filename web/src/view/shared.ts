// The revision gate: decides whether a shared snapshot may be taken. Per connection, `begin`
// (session information), then the baseline at any revision, then each later snapshot only at
// exactly the next revision. A gap means this client missed a shared change, and with it
// transient actions a later snapshot does not repeat (a focus, a restored selection, an
// acknowledgement), so nothing is accepted until the controller reconnects and `begin`s again.
import type { RevisionStamp, SharedSnapshotMeta } from '../wire/records.js';

const decimalDigits = /^[0-9]+$/;

export class SharedState {
  generation: string | null = null;
  snapshot: SharedSnapshotMeta | null = null;
  needsResync = false;

  begin(generation: string): void {
    this.generation = generation;
    this.snapshot = null;
    this.needsResync = false;
  }

  accept(next: SharedSnapshotMeta): boolean {
    if (this.needsResync) return false;
    const stamp = next.stamp;
    if (this.generation === null || stamp?.generation !== this.generation) return false;
    if (typeof stamp.revision !== 'string' || !decimalDigits.test(stamp.revision)) return false;
    if (this.snapshot !== null) {
      // Revisions compare as integers of any size, never through floating point.
      const held = BigInt(this.snapshot.stamp.revision);
      const offered = BigInt(stamp.revision);
      if (offered <= held) return false;
      if (offered > held + 1n) {
        this.needsResync = true;
        return false;
      }
    }
    this.snapshot = next;
    return true;
  }

  /** The held snapshot's stamp: the "expected" of every view-changing request. */
  stamp(): RevisionStamp | null {
    return this.snapshot?.stamp ?? null;
  }

  matches(stamp: RevisionStamp): boolean {
    const held = this.stamp();
    return held !== null && stamp.generation === held.generation && stamp.revision === held.revision;
  }
}
