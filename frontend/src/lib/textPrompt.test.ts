import { expect, test } from "vitest";
import { TextPromptService } from "./textPrompt.svelte";

test("a second request answers the first with null; only a non-blank value can be submitted", async () => {
  const prompt = new TextPromptService();
  const first = prompt.request({ title: "New group", initial: "x" });
  const second = prompt.request({ title: "Rename", placeholder: "name" });
  expect(await first).toBeNull();
  expect(prompt).toMatchObject({ open: true, title: "Rename", value: "", label: "", canSubmit: false });
  prompt.value = "   ";
  prompt.submit();
  expect(prompt.open).toBe(true);
  prompt.value = " Day 0 ";
  prompt.submit();
  expect(await second).toBe(" Day 0 ");
  expect(prompt).toMatchObject({ open: false, value: "" });
});

test("an empty value may be allowed; cancelling answers null", async () => {
  const prompt = new TextPromptService();
  const empty = prompt.request({ title: "Note", allowEmpty: true });
  prompt.submit();
  expect(await empty).toBe("");
  const cancelled = prompt.request({ title: "Note" });
  prompt.cancel();
  expect(await cancelled).toBeNull();
});
