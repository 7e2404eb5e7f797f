// The record of the request that produced a query table: what was asked, with which parameters
// and when. The parameters are a deep copy, so later edits of the sent object do not change it.

export interface QueryProvenance {
  requestId: string;
  query: string;
  params: unknown;
  requestedAtMs: number;
}

export function captureQueryProvenance(requestId: string, query: string, params: unknown, requestedAtMs: number = Date.now()): QueryProvenance {
  const text = JSON.stringify(params);
  return { requestId, query, params: text === undefined ? null : JSON.parse(text), requestedAtMs };
}
