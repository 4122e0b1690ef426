import { describe, expect, it } from "vitest";
import { unpremultiplied } from "./unpremultiplied";

describe("the drag picture's pixels", () => {
  it.each([
    ["opaque, unchanged", [10, 200, 255, 255], [10, 200, 255, 255]],
    ["half transparent, colours doubled", [50, 100, 0, 128], [100, 199, 0, 128]],
    ["fully transparent, left empty", [0, 0, 0, 0], [0, 0, 0, 0]],
    ["faint, colours clamped at white", [3, 2, 0, 2], [255, 255, 0, 2]],
  ])("%s", (_, premultiplied, straight) => {
    expect([...unpremultiplied(new Uint8ClampedArray(premultiplied))]).toEqual(straight);
  });
});
