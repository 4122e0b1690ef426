import { describe, expect, test } from "vitest";
import {
  attachChannelRefs,
  bindGateToFile,
  carryChannelRefs,
  fillLegacyChannelRefs,
  GateChannelError,
  refreshChannelRefs,
  resolveChannel,
  stripChannelRefs,
  swapChannelRefs,
} from "./channels";
import type { ChannelParameter, GateRecord, RectangleSpec } from "./types";

/** A parameter list from "NAME" or "NAME:MARKER" entries. */
function params(...entries: string[]): ChannelParameter[] {
  return entries.map((e, index) => {
    const [short_name, marker] = e.split(":");
    return { index, short_name, long_name: marker ?? null };
  });
}

const fl1 = { name: "FL1-A", marker: "CD3" };

function rect(x: number, y: number, extra: Partial<RectangleSpec> = {}): RectangleSpec {
  return { type: "rectangle", x_param_index: x, y_param_index: y, x_min: 0, x_max: 1, y_min: 0, y_max: 1, ...extra };
}

describe("binding a channel reference to a file", () => {
  test.each([
    ["the saved index when its column matches", params("FSC-A", "SSC-A", "X", "FL1-A:CD3"), 3],
    ["the column of that name elsewhere", params("FSC-A", "SSC-A", "X", "Y", "Z", "FL1-A:CD3"), 5],
    ["the column carrying the marker when the name is absent", params("FSC-A", "BL1-A:CD3", "X", "Y"), 1],
    ["the named column without a marker", params("FSC-A", "FL1-A", "X", "Y"), 1],
    ["a marker compared without case or spaces", params("FSC-A", "X", "Y", "FL1-A: cd3 "), 3],
  ])("%s", (_what, parameters, expected) => {
    expect(resolveChannel(fl1, 3, parameters)).toBe(expected);
  });

  test("no reference keeps the saved index", () => {
    expect(resolveChannel(undefined, 4, params("A"))).toBe(4);
  });

  test.each([
    [
      "two columns of that name",
      params("FL1-A:CD3", "FL1-A:CD3"),
      "Not counted on this file: the gate was drawn on FL1-A (CD3), and this file has more than one channel named FL1-A.",
    ],
    [
      "the marker on two columns and the name on none",
      params("BL1-A:CD3", "RL1-A:CD3"),
      "Not counted on this file: the gate was drawn on FL1-A (CD3). This file has no FL1-A channel, and CD3 is on more than one (BL1-A (CD3), RL1-A (CD3)), so which one the gate means is ambiguous.",
    ],
    [
      "the named column with another marker while the marker sits elsewhere",
      params("FSC-A", "SSC-A", "X", "FL1-A:CD8", "Y", "Z", "W", "BL1-A:CD3"),
      "Not counted on this file: the gate was drawn on FL1-A (CD3). Here FL1-A (CD8) carries a different marker and CD3 is on BL1-A (CD3), so which channel the gate means is ambiguous.",
    ],
    [
      "neither name nor marker",
      params("FSC-A", "SSC-A"),
      "Not counted on this file: the gate was drawn on FL1-A (CD3), and this file has no channel with that name or marker.",
    ],
  ])("fails for %s", (_what, parameters, message) => {
    expect(() => resolveChannel(fl1, 3, parameters)).toThrow(new GateChannelError(message));
  });

  test("a named column with another marker binds when no other column has the gate's marker", () => {
    expect(resolveChannel(fl1, 0, params("FSC-A", "FL1-A:CD8"))).toBe(1);
  });

  test("an inferred reference never moves: another column at its index gives the legacy text", () => {
    const ref = { name: "FL1-A", inferred: true };
    expect(resolveChannel(ref, 1, params("FSC-A", "FL1-A"))).toBe(1);
    expect(() => resolveChannel(ref, 0, params("FSC-A", "FL1-A"))).toThrow(
      "Not counted on this file: the gate was saved before channel names were recorded and is taken to be on FL1-A, but column 1 of this file is FSC-A. Move or redraw the gate on this file to confirm its channels.",
    );
    expect(() => resolveChannel(ref, 5, params("FSC-A"))).toThrow("but column 6 of this file is absent.");
  });

  test("a gate is copied only when an index moves", () => {
    const gate = rect(0, 1, { x_channel: { name: "FSC-A" }, y_channel: { name: "FL1-A" } });
    expect(bindGateToFile(gate, params("FSC-A", "FL1-A"))).toBe(gate);
    expect(bindGateToFile(gate, params("FL1-A", "FSC-A"))).toMatchObject({ x_param_index: 1, y_param_index: 0 });
    expect(bindGateToFile(gate, undefined)).toBe(gate);
    const range = { type: "range" as const, param_index: 0, min: 0, max: 1, channel: { name: "FL1-A" } };
    expect(bindGateToFile(range, params("FSC-A", "FL1-A")).param_index).toBe(1);
  });
});

describe("the life of channel references", () => {
  const file = params("FSC-A", "SSC-A", "FL1-A: CD3 ");

  test("are attached from the drawing file, kept when present, and stripped for the core", () => {
    const attached = attachChannelRefs(rect(0, 2, { x_channel: { name: "OLD" } }), file);
    expect(attached.x_channel).toEqual({ name: "OLD" });
    expect(attached.y_channel).toEqual({ name: "FL1-A", marker: "CD3" });
    expect(stripChannelRefs(attached)).toEqual(rect(0, 2));
  });

  test("are exchanged with the axes", () => {
    const swapped = swapChannelRefs(rect(0, 2, { x_channel: { name: "FSC-A" } }));
    expect(swapped.x_channel).toBeUndefined();
    expect(swapped.y_channel).toEqual({ name: "FSC-A" });
  });

  test("follow an edit while the index still means the same channel", () => {
    const old = rect(2, 0, { x_channel: { name: "FL1-A", marker: "CD3" }, y_channel: { name: "FSC-A" } });
    // On a file where FL1-A is column 1 the gate shows on index 1; an edit there keeps the reference.
    const other = params("FSC-A", "FL1-A:CD3", "SSC-A");
    expect(carryChannelRefs(old, rect(1, 0), other).x_channel).toEqual({ name: "FL1-A", marker: "CD3" });
    // Y moved to another column: its old reference no longer applies and a fresh one is made;
    // X kept its index and keeps its reference.
    const moved = refreshChannelRefs(carryChannelRefs(old, rect(2, 2), other), other);
    expect(moved.x_channel).toEqual({ name: "FL1-A", marker: "CD3" });
    expect(moved.y_channel).toEqual({ name: "SSC-A" });
  });

  test("inferred references are confirmed when the column at their index has their name", () => {
    const gate = rect(0, 2, { x_channel: { name: "FSC-A", inferred: true }, y_channel: { name: "XX", inferred: true } });
    const refreshed = refreshChannelRefs(gate, file);
    expect(refreshed.x_channel).toEqual({ name: "FSC-A" });
    expect(refreshed.y_channel).toEqual({ name: "XX", inferred: true });
  });

  test("gates saved without references get them, inferred unless every open file agrees", () => {
    const record = (gate: RectangleSpec): GateRecord => ({ id: "g", name: "G", color: "#000000", parentId: null, gate });
    const a = params("FSC-A", "SSC-A", "FL1-A");
    const b = params("FSC-A", "FL2-A", "FL1-A");
    const [filled] = fillLegacyChannelRefs([record(rect(0, 1))], a, [a, b]);
    expect((filled.gate as RectangleSpec).x_channel).toEqual({ name: "FSC-A" });
    expect((filled.gate as RectangleSpec).y_channel).toEqual({ name: "SSC-A", inferred: true });
    const [outOfRange] = fillLegacyChannelRefs([record(rect(0, 7))], a, [a]);
    expect((outOfRange.gate as RectangleSpec).y_channel).toBeUndefined();
    const complete = record(rect(0, 1, { x_channel: { name: "FSC-A" }, y_channel: { name: "SSC-A" } }));
    expect(fillLegacyChannelRefs([complete], a, [a])[0]).toBe(complete);
  });
});
