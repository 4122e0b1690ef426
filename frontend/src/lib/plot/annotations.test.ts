import { describe, expect, test } from "vitest";
import { ANNOTATION_DEFAULTS, AnnotationStore, annotationKey, dataToPixel, pixelToData, placed, type AnnotationAxis } from "./annotations.svelte";

const linear: AnnotationAxis = { type: "linear", range: 1000 };
const logicle: AnnotationAxis = { type: "logicle", range: 262144 };

describe("the annotation store", () => {
  test("annotations belong to the file, kind and axes of their plot, whatever the population", () => {
    let n = 0;
    const store = new AnnotationStore(() => `a${++n}`);
    const cd3cd4 = annotationKey("/s.fcs", "scatter", 3, 4);
    const id = store.addAnnotation(cd3cd4, {
      type: "text",
      text: "T cells",
      x: 10,
      y: 20,
      fontSize: ANNOTATION_DEFAULTS.fontSize,
      color: ANNOTATION_DEFAULTS.color,
    });
    expect(id).toBe("a1");
    expect(store.getAnnotations(annotationKey("/s.fcs", "scatter", 3, 8))).toEqual([]);
    expect(store.getAnnotations(annotationKey("/s.fcs", "density", 3, 4))).toEqual([]);
    expect(store.getAnnotations(cd3cd4).map((a) => a.id)).toEqual(["a1"]);

    store.addAnnotation(cd3cd4, { type: "arrow", fromX: 0, fromY: 0, toX: 5, toY: 5, color: "#ffffff", label: "here" });
    store.updateAnnotation(cd3cd4, "a1", { text: "CD4 T cells" });
    expect(store.getAnnotations(cd3cd4)).toMatchObject([
      { id: "a1", text: "CD4 T cells" },
      { id: "a2", type: "arrow" },
    ]);
    store.removeAnnotation(cd3cd4, "a2");
    expect(store.getAnnotations(cd3cd4)).toHaveLength(1);
    store.clearAnnotations(cd3cd4);
    expect(store.all.size).toBe(0);

    store.addAnnotation(cd3cd4, { type: "text", text: "x", x: 0, y: 0, fontSize: 13, color: "#fff" });
    store.addAnnotation(annotationKey("/t.fcs", "scatter", 0, 1), { type: "text", text: "y", x: 0, y: 0, fontSize: 13, color: "#fff" });
    store.clearAll();
    expect(store.all.size).toBe(0);
  });
});

describe("anchoring to data", () => {
  test("a press maps to data through each axis's transform, and back", () => {
    const data = pixelToData(250, 75, 500, 300, linear, linear);
    expect(data).toEqual({ x: 500, y: 750 });
    expect(dataToPixel(data.x, data.y, 500, 300, linear, linear)).toEqual({ x: 250, y: 75 });
    const curved = pixelToData(100, 200, 500, 300, logicle, logicle);
    const back = dataToPixel(curved.x, curved.y, 500, 300, logicle, logicle);
    expect(back.x).toBeCloseTo(100, 6);
    expect(back.y).toBeCloseTo(200, 6);
    // A range the file does not state is taken as 262144.
    expect(pixelToData(500, 0, 500, 300, { type: "linear", range: undefined }, linear).x).toBe(262144);
  });

  test("after the axis changes from linear to logicle an annotation keeps its data position, and moves on screen", () => {
    const text = { id: "a", type: "text" as const, text: "x", x: 250, y: 75, dataX: 500, dataY: 750, fontSize: 13, color: "#fff" };
    const onLogicle = placed(text, 500, 300, { type: "logicle", range: 1000 }, linear);
    expect(onLogicle.type === "text" && onLogicle.x).not.toBeCloseTo(250, 1);
    expect(onLogicle.type === "text" && onLogicle.y).toBeCloseTo(75, 6);
    const back = placed(onLogicle, 500, 300, linear, linear);
    expect(back).toMatchObject({ x: 250, y: 75, dataX: 500 });
    // Without data coordinates an annotation keeps its pixels.
    const pinned = { ...text, dataX: undefined, dataY: undefined };
    expect(placed(pinned, 500, 300, logicle, logicle)).toMatchObject({ x: 250, y: 75 });
  });
});
