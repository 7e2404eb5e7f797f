// The one way files leave the browser. A file the client made (a blob) is saved through a
// temporary object URL; a server file the client reads itself is counted while it streams in and
// refused at the browser's ceiling before any blob exists. The file name comes from the server's
// Content-Disposition when it sends one.
import { downloadBlob } from '../charts/download.js';
import { MAX_DOWNLOAD_BYTES, tableCsv } from '../view/table-csv.js';
import type { RecordCell } from '../wire/records.js';

export { downloadBlob, MAX_DOWNLOAD_BYTES };

export const DOWNLOAD_TOO_LARGE = 'Download exceeds the 16 MiB browser limit. Narrow the scope or fields.';
export const DOWNLOAD_WITHOUT_BODY = 'The download has no body.';

/**
 * The file name a Content-Disposition value gives: the RFC 5987 form "filename*=UTF-8''…"
 * (percent-decoded) first, then the quoted "filename=" value, else `fallback`.
 */
export function downloadFilename(header: string | null | undefined, fallback: string): string {
  if (!header) return fallback;
  const encoded = /filename\*=UTF-8''([^;]*)/i.exec(header);
  if (encoded) {
    try {
      return decodeURIComponent((encoded[1] ?? '').trim());
    } catch {
      // A malformed percent sequence: the plain name below still names the file.
    }
  }
  const quoted = /filename="([^"]*)"/i.exec(header);
  return quoted?.[1] ?? fallback;
}

/**
 * The response body as a blob of the response's content type, read chunk by chunk and cancelled
 * as soon as the running total passes `maxBytes` (so at most one chunk past the ceiling is read).
 */
export async function boundedBlob(response: Response, maxBytes = MAX_DOWNLOAD_BYTES): Promise<Blob> {
  if (response.body === null) throw new Error(DOWNLOAD_WITHOUT_BODY);
  const type = response.headers.get('content-type') || 'application/octet-stream';
  const reader = response.body.getReader();
  const chunks: Uint8Array[] = [];
  let total = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      total += value.byteLength;
      if (total > maxBytes) throw new Error(DOWNLOAD_TOO_LARGE);
      chunks.push(value);
    }
  } catch (error) {
    await reader.cancel().catch(() => undefined);
    throw error;
  }
  return new Blob(chunks as BlobPart[], { type });
}

/** Saves a table of record cells as typed CSV; fails, saving nothing, past the ceiling. */
export function saveTableCsv(headers: readonly string[], rows: ReadonlyArray<ReadonlyArray<RecordCell | undefined>>, filename: string): void {
  downloadBlob(tableCsv(headers, rows), filename);
}
