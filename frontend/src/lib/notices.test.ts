import { describe, expect, test } from "vitest";
// @ts-expect-error the build's own script has no type declarations
import { noticesText } from "../../tools/page-extras.mjs";
import { parseNotices } from "./notices";

const fixture = [
  "<!-- generated -->",
  "# Third-party notices",
  "---",
  "Intro line.",
  "",
  "---",
  "## Summary",
  "Counts by licence:",
  "- 2 x `MIT`",
  "- 1 x `Zlib`",
  "## JavaScript components",
  "| Component | Version | Licence |",
  "| --- | :---: | --- |",
  "| [b-lib](https://example.org/b) | 2.0.0 | MIT |",
  "| a-lib | 1.0.0 | MIT |",
  "| broken | 1.0 |",
  "Note after the table.",
  "## Native components",
  "|Component|Version|License|",
  "|---|---|---|",
  "| zlib | 1.2.13 | Zlib |",
  "## Licence texts",
  "MIT text",
].join("\r\n");

describe("the notices file", () => {
  test("introduction, summary, one component list and the Markdown sections, in order", () => {
    const notices = parseNotices(fixture);
    expect(notices.intro).toBe("Intro line.");
    expect(notices.sections).toEqual([
      {
        kind: "summary",
        heading: "Summary",
        lead: "Counts by licence:",
        entries: [
          { count: 2, licence: "MIT" },
          { count: 1, licence: "Zlib" },
        ],
      },
      { kind: "components" },
      { kind: "markdown", text: "Note after the table." },
      { kind: "markdown", text: "## Licence texts\nMIT text" },
    ]);
    expect(notices.components).toEqual([
      { name: "b-lib", url: "https://example.org/b", version: "2.0.0", licence: "MIT", ecosystem: "page" },
      { name: "a-lib", version: "1.0.0", licence: "MIT", ecosystem: "page" },
      { name: "zlib", version: "1.2.13", licence: "Zlib", ecosystem: "native" },
    ]);
    expect(notices.groups.map((g) => [g.licence, g.components.map((c) => c.name)])).toEqual([
      ["MIT", ["a-lib", "b-lib"]],
      ["Zlib", ["zlib"]],
    ]);
  });

  test("text without a component table has no components", () => {
    const notices = parseNotices("# Notices\n\nSome text.\n\n## Other\nMore.");
    expect(notices.components).toEqual([]);
    expect(notices.sections).toEqual([{ kind: "markdown", text: "## Other\nMore." }]);
  });

  test("the file the build writes reads back with every component and its ecosystem", () => {
    const page = [
      { name: "svelte", version: "5.0.0", license: "MIT", url: "https://svelte.dev", text: "MIT License\n\n## not a heading? ```" },
      { name: "odd|name", version: "1", license: "ISC", url: "", text: "" },
    ];
    const native = [{ name: "zlib", version: "1.2.13", license: "Zlib", url: "https://zlib.net" }];
    const notices = parseNotices(noticesText(page, native));
    expect(notices.components.map((c) => [c.name, c.version, c.licence, c.ecosystem])).toEqual([
      ["svelte", "5.0.0", "MIT", "page"],
      ["odd|name", "1", "ISC", "page"],
      ["zlib", "1.2.13", "Zlib", "native"],
    ]);
    // A licence line that looks like a heading stays inside its licence text.
    expect(notices.sections.filter((s) => s.kind === "markdown" && s.text.startsWith("## not a heading"))).toEqual([]);
    const summary = notices.sections.find((s) => s.kind === "summary");
    expect(summary).toMatchObject({
      entries: [
        { count: 1, licence: "ISC" },
        { count: 1, licence: "MIT" },
        { count: 1, licence: "Zlib" },
      ],
    });
  });
});
