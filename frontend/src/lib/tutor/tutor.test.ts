import { describe, expect, test } from "vitest";
import en from "../i18n/en";
import { formatMessage } from "../i18n/format";
import { articleById, askAiQuestion, listedArticles, searchArticles, tutorArticles } from "./articles";
import { evaluationPrompt, parseQuestion, questionPrompt, questionRequest, verdictOf } from "./quiz";

// The English catalogue as the page reads it.
const t = (key: string, params?: Record<string, unknown>) => {
  let node: unknown = en;
  for (const part of key.split(".")) node = (node as Record<string, unknown> | undefined)?.[part];
  return node === undefined ? key : formatMessage(node as never, "en", params);
};

describe("the tutor's articles", () => {
  const articles = tutorArticles(t);

  test("sixteen articles with their texts, and every related topic names an article", () => {
    expect(articles).toHaveLength(16);
    for (const a of articles) {
      expect(a.title).not.toMatch(/^tutor\./);
      expect(a.content.length).toBeGreaterThan(700);
      for (const id of a.relatedTopics) expect(articleById(articles, id)).toBeDefined();
    }
    expect(articleById(articles, "no-such-article")).toBeUndefined();
  });

  test("a search that only bodies answer lists every article holding it, in table order, whatever the category", () => {
    const ids = searchArticles(articles, "  fmo ").map((a) => a.id);
    expect(ids).toEqual(articles.filter((a) => a.content.toLowerCase().includes("fmo")).map((a) => a.id));
    expect(ids).toEqual(["gating-basics", "gating-hierarchy", "panel-design", "percent-positive"]);
    expect(listedArticles(articles, "FMO", "Transforms").map((a) => a.id)).toEqual(ids);
    expect(listedArticles(articles, " ", "Compensation").map((a) => a.id)).toEqual(["what-is-compensation", "compensation-artifacts"]);
    expect(listedArticles(articles, "", null)).toHaveLength(16);
    expect(searchArticles(articles, "zzzz")).toEqual([]);
  });

  test("the question handed to the assistant names the article in straight quotes", () => {
    expect(askAiQuestion("What is Gating?", t)).toBe('Explain "What is Gating?" in more detail, using my current data as examples if possible.');
  });
});

describe("the quiz", () => {
  test.each([
    [
      "QUESTION: What is CD3?\nHINT: T cells\nANSWER_KEY: The T-cell receptor complex",
      { question: "What is CD3?", hint: "T cells", answerKey: "The T-cell receptor complex" },
    ],
    ["QUESTION： Full-width colon?\nANSWER_KEY：yes", { question: "Full-width colon?", hint: null, answerKey: "yes" }],
    ["Here it is.\nQUESTION: Two\nlines?\nHINT:\nANSWER_KEY: a\nb", { question: "Two\nlines?", hint: null, answerKey: "a\nb" }],
    ["QUESTION: No key?\nHINT: none", { question: "No key?", hint: "none", answerKey: null }],
    ["question: lower case is not a label", null],
    ["QUESTION:   \nANSWER_KEY: x", null],
  ])("reply %j", (content, parsed) => {
    expect(parseQuestion(content)).toEqual(parsed);
  });

  test.each([
    ["VERDICT: Correct\nWell done.", "correct"],
    ["**Verdict**: Partially correct — close.", "partial"],
    ["verdict：incorrect", "incorrect"],
    ["Verdict: ** Incorrect **", "incorrect"],
    ["I think this is correct.", null],
    ["Verdict pending", null],
  ])("evaluation %j", (text, verdict) => {
    expect(verdictOf(text)).toBe(verdict);
  });

  test("the prompts carry the raw values and the reply-language instruction on the next line", () => {
    expect(questionRequest("advanced", "general")).toBe("Generate a advanced-level quiz question about flow cytometry using my current data.");
    expect(questionRequest("beginner", "qc")).toBe("Generate a beginner-level quiz question about qc using my current data.");
    const prompt = questionPrompt("intermediate", "gating", "Respond to the user in German.");
    expect(prompt).toContain("\nDifficulty: intermediate\nTopic: gating\n");
    expect(prompt.endsWith("each at the start of a line.\nRespond to the user in German.")).toBe(true);
    const evaluation = evaluationPrompt("Q?", "A", "K", "");
    expect(evaluation).toContain("Question: Q?\nStudent's answer: A\nCorrect answer: K\n");
    expect(evaluation.endsWith("Incorrect, in English.")).toBe(true);
  });
});
