// Saving a blob the client made: a temporary object URL behind a link that carries the file
// name, clicked once and removed at once; the URL is revoked 30 seconds later.

export const DOWNLOAD_URL_LIFETIME_MS = 30_000;

export function downloadBlob(blob: Blob, filename: string, doc: Document = document): void {
  const url = URL.createObjectURL(blob);
  const link = doc.createElement('a');
  link.href = url;
  link.download = filename;
  link.style.display = 'none';
  doc.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), DOWNLOAD_URL_LIFETIME_MS);
}
