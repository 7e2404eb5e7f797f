// Asks the server's parser what is wrong with a query without running it. The answer feeds the
// editor's underlines, so this never fails: a refused request or a lost connection reads as "no
// findings" and the query is judged when it runs.
import type { Diagnostic } from '../shell/panels.js';
import { apiUrl } from '../wire/urls.js';

/** What the page's fetch looks like to the HTTP helpers here (a test hands in its own). */
export type Fetcher = (url: string, init: RequestInit) => Promise<Response>;

const pageFetch: Fetcher = (url, init) => globalThis.fetch(url, init);

/** Posts a JSON body to a page-relative API path. */
export function postJson(path: string, body: unknown, fetcher: Fetcher = pageFetch): Promise<Response> {
  return fetcher(apiUrl(path), {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify(body),
  });
}

function isDiagnostic(value: unknown): value is Diagnostic {
  if (typeof value !== 'object' || value === null) return false;
  const finding = value as Record<string, unknown>;
  return typeof finding.message === 'string';
}

/** The parser's findings on a query; an empty list on any refusal or failure. */
export async function validateQuery(query: string, fetcher: Fetcher = pageFetch): Promise<Diagnostic[]> {
  try {
    const response = await postJson('api/validate', { query }, fetcher);
    if (!response.ok) return [];
    const answer: unknown = await response.json();
    const list = (answer as { diagnostics?: unknown } | null)?.diagnostics;
    if (!Array.isArray(list)) return [];
    return list.filter(isDiagnostic).map((finding) => ({
      line: typeof finding.line === 'number' ? finding.line : null,
      col: typeof finding.col === 'number' ? finding.col : null,
      severity: finding.severity === 'warning' ? 'warning' : 'error',
      message: finding.message,
    }));
  } catch {
    return [];
  }
}
