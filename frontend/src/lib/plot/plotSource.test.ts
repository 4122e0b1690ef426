import { describe, expect, it } from "vitest";
import { toFloat64 } from "./plotSource";

describe("the values of a scatter answer", () => {
  it("keep every number as it came and turn each null into NaN", () => {
    expect(Array.from(toFloat64([1.5, null, -3, 262144.125, null]))).toEqual([1.5, NaN, -3, 262144.125, NaN]);
    expect(toFloat64([]).length).toBe(0);
  });
});
