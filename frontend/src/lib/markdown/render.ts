// Markdown as the page shows it: rendered with GitHub-flavoured extensions, raw HTML in the text
// shown as the text it is (never as markup), then sanitised against a list of the elements
// Markdown itself produces, so that no script, event handler or script address survives even if
// the renderer let one through. Links that leave the page are opened by the system's own program,
// for web, mail and telephone addresses only.

import DOMPurify, { type Config } from "dompurify";
import { Marked, type Tokens } from "marked";

const renderers = new Map<boolean, Marked>();

const ESCAPES: Record<string, string> = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };

function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => ESCAPES[c]);
}

function renderer(breaks: boolean): Marked {
  let found = renderers.get(breaks);
  if (!found) {
    found = new Marked({ gfm: true, breaks, async: false });
    // Markup typed into the text (a model's reply, an article) is shown, not obeyed.
    found.use({ renderer: { html: (token: Tokens.HTML | Tokens.Tag) => escapeHtml(token.text) } });
    renderers.set(breaks, found);
  }
  return found;
}

/** The elements and attributes rendered Markdown consists of; everything else is removed. */
const ALLOWED: Config = {
  ALLOWED_TAGS: [
    "a",
    "blockquote",
    "br",
    "code",
    "del",
    "em",
    "h1",
    "h2",
    "h3",
    "h4",
    "h5",
    "h6",
    "hr",
    "img",
    "input",
    "li",
    "ol",
    "p",
    "pre",
    "strong",
    "table",
    "tbody",
    "td",
    "th",
    "thead",
    "tr",
    "ul",
  ],
  ALLOWED_ATTR: ["href", "title", "src", "alt", "align", "start", "type", "checked", "disabled", "class"],
  ALLOW_DATA_ATTR: false,
  ALLOW_ARIA_ATTR: false,
};

/** The sanitised HTML of a Markdown text. */
export function renderMarkdown(content: string, breaks = true): string {
  const html = renderer(breaks).parse(content ?? "", { async: false }) as string;
  return DOMPurify.sanitize(html, ALLOWED) as string;
}

const EXTERNAL = /^(https?|mailto|tel):/i;

/** The address a click on a rendered link opens outside the page, or null for any other link. */
export function externalAddress(href: string | null | undefined): string | null {
  const address = (href ?? "").trim();
  return EXTERNAL.test(address) ? address : null;
}
