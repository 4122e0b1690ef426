// Model files made by the tests: a GGUF header with the metadata the engine plans from.

/** The header of a small llama-type model (the file's first bytes; tensor data may follow). */
export function smallModel() {
  const parts = [];
  const u32 = (v) => { const b = Buffer.alloc(4); b.writeUInt32LE(v); return b; };
  const u64 = (v) => { const b = Buffer.alloc(8); b.writeBigUInt64LE(BigInt(v)); return b; };
  const str = (s) => Buffer.concat([u64(Buffer.byteLength(s)), Buffer.from(s)]);
  const entries = [
    ["general.architecture", 8, str("llama")],
    ["general.file_type", 4, u32(15)],
    ["llama.context_length", 4, u32(4096)],
    ["llama.block_count", 4, u32(4)],
    ["llama.attention.head_count", 4, u32(4)],
    ["llama.attention.head_count_kv", 4, u32(4)],
    ["llama.embedding_length", 4, u32(256)],
  ];
  parts.push(Buffer.from("GGUF"), u32(3), u64(0), u64(entries.length));
  for (const [key, type, value] of entries) parts.push(str(key), u32(type), value);
  return Buffer.concat(parts);
}
