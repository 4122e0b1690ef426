import { describe, expect, test } from "vitest";
import { formatMessage, parseCount } from "./format";

const files = { one: "{count} file", other: "{count} files" };

describe("plural entries", () => {
  test.each([
    ["en", files, 1, "1 file"],
    ["en", files, 0, "0 files"],
    ["en", files, 2, "2 files"],
    // The zero form keeps 0 from taking the singular that Brazilian Portuguese rules would pick.
    ["pt-BR", { zero: "nenhum arquivo", one: "{count} arquivo", other: "{count} arquivos" }, 0, "nenhum arquivo"],
    ["pt-BR", { zero: "nenhum arquivo", one: "{count} arquivo", other: "{count} arquivos" }, 1, "1 arquivo"],
    ["ja", { other: "{count} 件" }, 1, "1 件"],
    ["pl", { one: "{count} plik", few: "{count} pliki", many: "{count} plików", other: "{count} pliku" }, 3, "3 pliki"],
    ["pl", { one: "{count} plik", few: "{count} pliki", many: "{count} plików", other: "{count} pliku" }, 5, "5 plików"],
  ])("%s %j with %d", (language, entry, count, expected) => {
    expect(formatMessage(entry, language, { count })).toBe(expected);
  });

  test("a missing count is 0; a count given as text is read with the language's separators", () => {
    expect(formatMessage(files, "en")).toBe("{count} files");
    expect(formatMessage({ one: "one", other: "other" }, "en", {})).toBe("other");
    expect(formatMessage({ one: "one", other: "other" }, "de", { count: "1" })).toBe("one");
    expect(parseCount("1.234,5", "de")).toBe(1234.5);
    expect(parseCount("1,234.5", "en")).toBe(1234.5);
    expect(parseCount("1\u202f234,5", "fr")).toBe(1234.5);
  });
});

describe("placeholders", () => {
  test("known names are filled, unknown ones stay as written", () => {
    expect(formatMessage("Version {version} of {name}", "en", { name: "X" })).toBe("Version {version} of X");
    expect(formatMessage("Version {version}", "en")).toBe("Version {version}");
    expect(formatMessage("{a}{a} {b_2}", "en", { a: 1, b_2: "z" })).toBe("11 z");
  });
});
