// Paths as the page shows and compares them. The page never rewrites a path it was given; these
// helpers only name its parts and decide whether two paths are the same file.

/** The last segment of a path split at "/" or "\" (the whole path when that segment is empty). */
export function lastPathSegment(path: string): string {
  const segment = path.split(/[/\\]/).pop() ?? "";
  return segment === "" ? path : segment;
}

/** The second-to-last segment (the folder's name), or an empty text when there is none. */
export function parentFolderName(path: string): string {
  const segments = path.split(/[/\\]/).filter((s) => s !== "");
  return segments.length >= 2 ? segments[segments.length - 2] : "";
}

function isWindowsStyle(path: string): boolean {
  return /^[A-Za-z]:/.test(path) || path.startsWith("//") || path.includes("\\");
}

/** The key under which two spellings of one file compare equal. */
export function normalizePathKey(path: string): string {
  if (!isWindowsStyle(path)) {
    const segments = path.split("/").filter((s) => s !== "" && s !== ".");
    return (path.startsWith("/") ? "/" : "") + segments.join("/");
  }
  let p = path.replace(/\\/g, "/");
  if (p.startsWith("//?/") || p.startsWith("//./")) p = p.slice(4);
  if (/^unc\//i.test(p)) p = "//" + p.slice(4);
  let root = "";
  let rest = p;
  if (p.startsWith("//")) {
    const parts = p
      .slice(2)
      .split("/")
      .filter((s) => s !== "");
    root = `//${parts.slice(0, 2).join("/")}/`;
    rest = parts.slice(2).join("/");
  } else if (/^[A-Za-z]:/.test(p)) {
    root = p.slice(0, 2) + (p[2] === "/" ? "/" : "");
    rest = p.slice(2);
  } else if (p.startsWith("/")) {
    root = "/";
  }
  const segments: string[] = [];
  for (const segment of rest.split("/")) {
    if (segment === "" || segment === ".") continue;
    if (segment === "..") {
      if (segments.length > 0 && segments[segments.length - 1] !== "..") segments.pop();
      else if (!root.endsWith("/")) segments.push("..");
      continue;
    }
    segments.push(segment);
  }
  return (root + segments.join("/")).toLowerCase();
}

export function samePath(a: string, b: string): boolean {
  return a === b || normalizePathKey(a) === normalizePathKey(b);
}
