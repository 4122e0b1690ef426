// @vitest-environment jsdom
import { describe, expect, test } from "vitest";
import { externalAddress, renderMarkdown } from "./render";

/** The rendered HTML as a document fragment, to look for what a browser would make live. */
function live(html: string): DocumentFragment {
  const template = document.createElement("template");
  template.innerHTML = html;
  return template.content;
}

/** Elements and attributes that would run code, load a page or fetch an address. */
function activeParts(fragment: DocumentFragment): string[] {
  const found: string[] = [];
  for (const el of fragment.querySelectorAll("*")) {
    const tag = el.tagName.toLowerCase();
    if (["script", "iframe", "object", "embed", "style", "svg", "math", "form", "link", "meta"].includes(tag)) found.push(tag);
    for (const attr of el.getAttributeNames()) {
      if (attr.startsWith("on") || attr === "style" || attr === "srcset") found.push(`${tag}[${attr}]`);
      if (/^\s*(javascript|vbscript|data):/i.test(el.getAttribute(attr) ?? "") && attr !== "alt") found.push(`${tag}[${attr}=script]`);
    }
  }
  return found;
}

describe("rendered Markdown", () => {
  // Raw HTML in the text is shown as the text it is: nothing of it becomes an element.
  test.each([
    { what: "a script element", source: "Hello <script>window.hacked = 1</script> world", shown: "<script>window.hacked = 1</script>" },
    { what: "an image with an error handler", source: 'Look <img src="x.png" onerror="alert(1)"> here', shown: '<img src="x.png" onerror="alert(1)">' },
    { what: "a block of raw HTML", source: '<div onclick="steal()">\n<img src=x onerror=alert(2)>\n</div>', shown: "<img src=x onerror=alert(2)>" },
    { what: "a raw HTML link with a handler", source: '<a href="https://a.org" onclick="steal()">a</a>', shown: '<a href="https://a.org" onclick="steal()">' },
    { what: "an iframe", source: '<iframe src="https://evil.example"></iframe>', shown: '<iframe src="https://evil.example">' },
    { what: "inline SVG", source: "<svg><script>alert(3)</script></svg>", shown: "<svg>" },
  ])("shows $what as text and makes none of it live", ({ source, shown }) => {
    const fragment = live(renderMarkdown(source));
    expect(activeParts(fragment)).toEqual([]);
    expect(fragment.querySelectorAll("img, a, div, iframe, svg")).toHaveLength(0);
    expect(fragment.textContent).toContain(shown);
  });

  test.each([
    { what: "a script address in a link", source: "[click](javascript:alert(1))" },
    { what: "a script address in an image", source: "![x](javascript:alert(1))" },
    { what: "a data address in a link", source: "[x](data:text/html,<script>alert(1)</script>)" },
  ])("drops $what", ({ source }) => {
    expect(activeParts(live(renderMarkdown(source)))).toEqual([]);
  });

  test("keeps formatting, links, tables and code", () => {
    const html = renderMarkdown("**bold** [site](https://example.org)\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n`x`\n\n~~gone~~");
    expect(html).toContain("<strong>bold</strong>");
    expect(html).toContain('<a href="https://example.org">site</a>');
    expect(html).toContain("<table>");
    expect(html).toContain("<code>x</code>");
    expect(html).toContain("<del>gone</del>");
  });

  test("single line breaks break lines only when asked", () => {
    expect(renderMarkdown("one\ntwo", true)).toBe("<p>one<br>two</p>\n");
    expect(renderMarkdown("one\ntwo", false)).toBe("<p>one\ntwo</p>\n");
    expect(renderMarkdown("")).toBe("");
  });

  test.each([
    ["https://example.org/a", "https://example.org/a"],
    ["HTTP://example.org", "HTTP://example.org"],
    ["mailto:help@example.org", "mailto:help@example.org"],
    ["tel:+441234", "tel:+441234"],
    ["file:///etc/passwd", null],
    ["javascript:alert(1)", null],
    ["#section", null],
    ["/relative/page", null],
    [null, null],
  ])("a click on %s opens %s outside the page", (href, opened) => {
    expect(externalAddress(href)).toBe(opened);
  });
});
