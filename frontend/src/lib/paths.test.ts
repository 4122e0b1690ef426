import { describe, expect, test } from "vitest";
import { lastPathSegment, normalizePathKey, parentFolderName, samePath } from "./paths";

describe("file identity", () => {
  test.each([
    ["C:\\Data\\A.fcs", "c:/data/a.fcs", true],
    ["C:\\data\\..\\x\\a.fcs", "c:/x/a.fcs", true],
    ["//?/UNC/server/share/a.fcs", "\\\\server\\share\\a.fcs", true],
    ["\\\\?\\C:\\d\\a.fcs", "C:/d/a.fcs", true],
    ["C:\\..\\a.fcs", "C:\\a.fcs", true],
    ["/data/A.fcs", "/data/a.fcs", false],
    ["/data/./x//a.fcs", "/data/x/a.fcs", true],
    ["/data/../a.fcs", "/a.fcs", false],
    ["data/a.fcs", "/data/a.fcs", false],
  ])("%s and %s: %s", (a, b, same) => {
    expect(samePath(a, b)).toBe(same);
  });

  test("keys keep POSIX case and '..', and lower-case Windows paths", () => {
    expect(normalizePathKey("/Data/../A.fcs")).toBe("/Data/../A.fcs");
    expect(normalizePathKey("D:rel\\..\\..\\B.FCS")).toBe("d:../b.fcs");
  });
});

describe("path parts", () => {
  test.each([
    ["/a/b/c.fcs", "c.fcs", "b"],
    ["C:\\runs\\day1.mgws", "day1.mgws", "runs"],
    ["/a/b/", "/a/b/", "a"],
    ["c.fcs", "c.fcs", ""],
  ])("%s", (path, last, folder) => {
    expect(lastPathSegment(path)).toBe(last);
    expect(parentFolderName(path)).toBe(folder);
  });
});
