import { describe, expect, it } from "vitest";
import { Channel, deliverToChannel } from "./channel";

describe("Channel", () => {
  it("hands messages on in index order and closes after the end marker", () => {
    const seen: unknown[] = [];
    const channel = new Channel<string>((m) => seen.push(m));
    deliverToChannel({ id: channel.id, index: 1, message: "b" });
    expect(seen).toEqual([]);
    deliverToChannel({ id: channel.id, index: 0, message: "a" });
    expect(seen).toEqual(["a", "b"]);
    expect(channel.closed).toBe(false);
    deliverToChannel({ id: channel.id, index: 2, end: true });
    expect(channel.closed).toBe(true);
    deliverToChannel({ id: channel.id, index: 2, message: "late" });
    expect(seen).toEqual(["a", "b"]);
  });

  it("holds an early end marker until every earlier message is delivered", () => {
    const seen: unknown[] = [];
    const channel = new Channel((m) => seen.push(m));
    channel.deliver({ id: channel.id, index: 2, end: true });
    channel.deliver({ id: channel.id, index: 1, message: 1 });
    expect(channel.closed).toBe(false);
    channel.deliver({ id: channel.id, index: 0, message: 0 });
    expect(seen).toEqual([0, 1]);
    expect(channel.closed).toBe(true);
  });

  it("is passed to the core as its reference", () => {
    const channel = new Channel();
    expect(JSON.stringify({ onProgress: channel })).toBe(`{"onProgress":"__CHANNEL__:${channel.id}"}`);
  });
});
