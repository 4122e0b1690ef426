// Pixels read back from a texture, for a 2D canvas.

/**
 * The texture's pixels with their colours divided by their alpha, as a 2D canvas takes them (the
 * texture holds them multiplied: put as they are, half-transparent points would show darker).
 * The clamped array rounds each colour to the nearest whole value.
 */
export function unpremultiplied(pixels: Uint8ClampedArray): Uint8ClampedArray<ArrayBuffer> {
  const out = new Uint8ClampedArray(pixels.length);
  for (let i = 0; i < pixels.length; i += 4) {
    const a = pixels[i + 3];
    if (a === 0) continue;
    const k = 255 / a;
    out[i] = pixels[i] * k;
    out[i + 1] = pixels[i + 1] * k;
    out[i + 2] = pixels[i + 2] * k;
    out[i + 3] = a;
  }
  return out;
}
