// The browser's side of the server's saved-query store: list, save, delete and record a run.
// The store is a file other tabs, scripts and agents change too, so nothing here is kept: every
// change is followed by a fresh read. A refusal reaches the user in the server's own words.
import type { SavedListing } from '../shell/panels/query-text.js';
import { apiUrl } from '../wire/urls.js';
import { type Fetcher, postJson } from './validate.js';

async function answer<T>(response: Response): Promise<T> {
  let body: unknown = null;
  try {
    body = await response.json();
  } catch {
    body = null;
  }
  const error = (body as { error?: unknown } | null)?.error;
  if (!response.ok && typeof error === 'string') throw new Error(error);
  if (!response.ok || typeof body !== 'object' || body === null) throw new Error(`the saved-query store answered ${response.status}`);
  return body as T;
}

export type SavedQuery = SavedListing['saved'][number];

export class QueryStore {
  constructor(private readonly fetcher: Fetcher = (url, init) => globalThis.fetch(url, init)) {}

  async listQueries(): Promise<SavedListing> {
    const listing = await answer<SavedListing>(await this.fetcher(apiUrl('api/queries'), { method: 'GET' }));
    if (!Array.isArray(listing.saved) || !Array.isArray(listing.history)) throw new Error('the saved-query store answered 200');
    return listing;
  }

  async saveQuery(name: string, query: string): Promise<SavedQuery> {
    return answer<SavedQuery>(await postJson('api/queries/save', { name, query }, this.fetcher));
  }

  async deleteQuery(name: string): Promise<{ removed: boolean }> {
    return answer<{ removed: boolean }>(await postJson('api/queries/delete', { name }, this.fetcher));
  }

  async recordQuery(query: string): Promise<{ recorded: boolean }> {
    return answer<{ recorded: boolean }>(await postJson('api/queries/history', { query }, this.fetcher));
  }
}
