// Packs the built page into one file for embedding: a 32-bit little-endian index length, the
// JSON index {files: [{path, offset, length, size}], scriptHashes, pageHashes}, then each file as
// one raw brotli stream. scriptHashes are the CSP sources of every .js file in path order;
// pageHashes the sources of each HTML file's inline scripts.
import { createHash } from "node:crypto";
import { readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join, relative, sep } from "node:path";
import { brotliCompressSync, constants } from "node:zlib";

const [root, output] = process.argv.slice(2);
if (!root || !output) {
  console.error("usage: pack-assets.mjs <built page folder> <pack file>");
  process.exit(2);
}

function walk(folder) {
  return readdirSync(folder).flatMap((name) => {
    const full = join(folder, name);
    return statSync(full).isDirectory() ? walk(full) : [full];
  });
}

const source = (bytes) => `'sha256-${createHash("sha256").update(bytes).digest("base64")}'`;
const files = walk(root)
  .map((full) => ({ path: "/" + relative(root, full).split(sep).join("/"), bytes: readFileSync(full) }))
  .sort((a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0));

const index = { files: [], scriptHashes: [], pageHashes: {} };
const blobs = [];
let offset = 0;
for (const { path, bytes } of files) {
  const compressed = brotliCompressSync(bytes, {
    params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length },
  });
  index.files.push({ path, offset, length: compressed.length, size: bytes.length });
  blobs.push(compressed);
  offset += compressed.length;
  if (path.endsWith(".js")) index.scriptHashes.push(source(bytes));
  if (path.endsWith(".html")) {
    const inline = [...bytes.toString("utf8").matchAll(/<script(?![^>]*\bsrc=)[^>]*>([\s\S]*?)<\/script>/g)];
    index.pageHashes[path] = inline.map((m) => source(Buffer.from(m[1], "utf8")));
  }
}

const indexBytes = Buffer.from(JSON.stringify(index), "utf8");
const header = Buffer.alloc(4);
header.writeUInt32LE(indexBytes.length);
writeFileSync(output, Buffer.concat([header, indexBytes, ...blobs]));
const raw = files.reduce((n, f) => n + f.bytes.length, 0);
console.log(`packed ${files.length} files: ${offset} compressed bytes for ${raw}`);
