import { beforeEach, describe, expect, test, vi } from "vitest";

const answers: string[] = [];
vi.mock("../bridge", () => ({
  errorMessage: (e: unknown) => String(e),
  messageBox: vi.fn(async () => answers.shift()),
}));

const { WorkspaceService } = await import("./workspace.svelte");
const t = (key: string) => key.split(".").pop() as string;

function files(saved: string | null) {
  return {
    save: vi.fn(async () => saved),
    load: vi.fn(async () => null),
    discardRecoverySnapshot: vi.fn(async () => {}),
    recoverUnsavedAnalysis: vi.fn(async () => {}),
    stop: vi.fn(),
  };
}

describe("settling unsaved work", () => {
  beforeEach(() => {
    answers.length = 0;
  });

  test("nothing to settle without changes or without files", async () => {
    const workspace = new WorkspaceService(t);
    expect(await workspace.settleUnsavedWork("m", 2)).toBe(true);
    workspace.markDirty();
    expect(await workspace.settleUnsavedWork("m", 0)).toBe(true);
  });

  test.each([
    ["save", "/w/run1.mgws", true, "run1.mgws"],
    ["save", null, false, null],
    ["dontSave", null, true, null],
    ["cancel", null, false, null],
  ])("%s with a save answering %s settles: %s", async (answer, saved, settled, name) => {
    const workspace = new WorkspaceService(t);
    const service = files(saved);
    workspace.attachFiles(service);
    workspace.markDirty();
    answers.push(answer);
    expect(await workspace.settleUnsavedWork("m", 1)).toBe(settled);
    expect(workspace.name).toBe(name);
    expect(service.discardRecoverySnapshot).toHaveBeenCalledTimes(answer === "dontSave" ? 1 : 0);
  });

  test("without a workspace file service nothing is claimed to be saved", async () => {
    const workspace = new WorkspaceService(t);
    workspace.markDirty();
    expect(await workspace.saveWorkspace()).toBe(false);
    expect(workspace.dirty).toBe(true);
  });

  test("changes made while a workspace is restored do not count", () => {
    const workspace = new WorkspaceService(t);
    workspace.restoring = true;
    workspace.markDirty();
    expect(workspace.dirty).toBe(false);
  });
});
