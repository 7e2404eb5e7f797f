// The only way the client builds a URL: relative to the page's own directory, so that the page
// works at "/" and under any path prefix a reverse proxy puts in front of it. An absolute path
// would reach the wrong server there while the page itself still loads.

/** What the URL builders read of the page's location. */
export interface PageLocation {
  protocol: string;
  origin: string;
  pathname: string;
}

function pageLocation(): PageLocation {
  return globalThis.location;
}

/** The page's directory: its path when that ends in "/", else up to and including the last "/". */
export function pageDirectory(pathname: string): string {
  return pathname.endsWith('/') ? pathname : pathname.slice(0, pathname.lastIndexOf('/') + 1);
}

// Leading slashes are dropped, so that no caller's path (not even "//host/x") can leave the
// page's directory or its server.
function resolve(relative: string, page: PageLocation): URL {
  return new URL(relative.replace(/^[/\\]+/, ''), page.origin + pageDirectory(page.pathname));
}

/** Absolute URL of an HTTP call, given a path relative to the page ("api/records"). */
export function apiUrl(relative: string, page: PageLocation = pageLocation()): string {
  return resolve(relative, page).href;
}

/** Absolute WebSocket URL ("wss:" when the page came over "https:"), given a relative path. */
export function wsUrl(relative: string, page: PageLocation = pageLocation()): string {
  const url = resolve(relative, page);
  url.protocol = page.protocol === 'https:' ? 'wss:' : 'ws:';
  return url.href;
}
