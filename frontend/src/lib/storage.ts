// The page's settings live in the web view's local storage. Storage that is full, disabled or
// missing never stops the page: reads count as empty and failed writes are dropped.

function store(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function readStored(key: string): string | null {
  try {
    return store()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeStored(key: string, value: string): void {
  try {
    store()?.setItem(key, value);
  } catch {
    // full or unavailable storage: the value lives until the page is reloaded
  }
}

export function removeStored(key: string): void {
  try {
    store()?.removeItem(key);
  } catch {
    // as above
  }
}

/** Reads a stored JSON value; a missing or unreadable value gives undefined. */
export function readStoredJson(key: string): unknown {
  const text = readStored(key);
  if (text === null) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

/** Writes "1", reads it back and removes it: whether values written now will still be there. */
export function storageWorks(probeKey: string): boolean {
  try {
    const s = store();
    if (!s) return false;
    s.setItem(probeKey, "1");
    const ok = s.getItem(probeKey) === "1";
    s.removeItem(probeKey);
    return ok;
  } catch {
    return false;
  }
}
