// The server alone picks the meta-graph's detail tier, since only it sees how many types exist
// without sending them. "top-types" is a real (clipped) meta-graph and is drawn; "summary" has
// nothing drawable and gets the summary panel instead.
import type { DetailTier } from '../wire/records.js';

export function rendersGraph(tier: DetailTier): boolean {
  return tier !== 'summary';
}
