// The status line that says how many of the drawn instances the shared subset hides, in the same
// voice as the truncation banner.
import { grouped } from '../shell/status.js';

/** Null when nothing is hidden; otherwise "filter: showing {shown} of {total} drawn". */
export function filterLine(shown: number, total: number): string | null {
  return shown >= total ? null : `filter: showing ${grouped(shown)} of ${grouped(total)} drawn`;
}
