import { expect, test } from "vitest";
import { VersionInfo } from "./version.svelte";

test.each([
  ["1.2.0", false, ""],
  ["1.2.0-rc.1", true, "rc.1"],
  ["0.5.0-beta-2.x", true, "beta-2.x"],
])("%s", async (version, preview, channel) => {
  const info = new VersionInfo();
  await info.load(async () => version);
  expect(info.isPreview).toBe(preview);
  expect(info.channelLabel).toBe(channel);
});

test("a failed query leaves the version unknown", async () => {
  const info = new VersionInfo();
  await info.load(async () => {
    throw "no shell";
  });
  expect(info.version).toBeNull();
  expect(info.isPreview).toBe(false);
});
