// The quiz's two assistant turns: the prompts that ask for a question about the open data and
// for the grading of an answer, and the readers of the labelled question and of the verdict.

export const DIFFICULTIES = ["beginner", "intermediate", "advanced"] as const;
export const QUIZ_TOPICS = ["general", "gating", "compensation", "transforms", "qc", "populations"] as const;
export type Difficulty = (typeof DIFFICULTIES)[number];
export type QuizTopic = (typeof QUIZ_TOPICS)[number];
export type Verdict = "correct" | "partial" | "incorrect";

const withInstruction = (lines: string[], instruction: string) => (instruction ? [...lines, instruction] : lines).join("\n").replace(/\s+$/, "");

export function questionRequest(difficulty: Difficulty, topic: QuizTopic): string {
  return `Generate a ${difficulty}-level quiz question about ${topic === "general" ? "flow cytometry" : topic} using my current data.`;
}

export function questionPrompt(difficulty: Difficulty, topic: QuizTopic, languageInstruction: string): string {
  return withInstruction(
    [
      "You are a flow cytometry quiz master. Generate a quiz question about the user's actual data.",
      "",
      "IMPORTANT: Use the available tools to inspect the data FIRST, then generate a question based on what you find. The question should be specific to their data, not generic.",
      "",
      `Difficulty: ${difficulty}`,
      `Topic: ${topic}`,
      "",
      "For beginner: Questions about identifying parameters, understanding scatter plots, basic cell populations",
      "For intermediate: Questions about gating strategies, compensation effects, transform selection, population percentages",
      "For advanced: Questions about rare events, compensation matrix interpretation, statistical analysis, troubleshooting artifacts",
      "",
      "Format your response EXACTLY as:",
      "QUESTION: [Your question here]",
      "HINT: [Optional hint]",
      "ANSWER_KEY: [The correct answer - this will be hidden from the student]",
      "",
      "The labels QUESTION:, HINT: and ANSWER_KEY: are parsed by the app: write them exactly like that, in English, each at the start of a line.",
    ],
    languageInstruction,
  );
}

export const EVALUATE_REQUEST = "Evaluate my answer to the quiz question.";

export function evaluationPrompt(question: string, answer: string, answerKey: string, languageInstruction: string): string {
  return withInstruction(
    [
      "You are evaluating a student's answer to a flow cytometry quiz question.",
      "",
      `Question: ${question}`,
      `Student's answer: ${answer}`,
      `Correct answer: ${answerKey}`,
      "",
      "Evaluate the student's response:",
      "1. Is it correct, partially correct, or incorrect?",
      "2. Explain the correct answer clearly",
      "3. If wrong, explain what they might have confused",
      "4. Suggest what to study next",
      "",
      "Be encouraging but accurate. Use the student's actual data to illustrate the explanation.",
      "",
      "Format:",
      "VERDICT: Correct / Partially Correct / Incorrect",
      "[Your explanation]",
      "",
      'The VERDICT line is parsed by the app: write "VERDICT:" followed by exactly one of Correct, Partially Correct or Incorrect, in English.',
    ],
    languageInstruction,
  );
}

const COLON = "[:：]";

/** The labelled parts of a question reply; the labels are upper case as written. */
export function parseQuestion(content: string): { question: string; hint: string | null; answerKey: string | null } | null {
  const question = new RegExp(`QUESTION${COLON}([\\s\\S]*?)(?=\\n\\s*(?:HINT|ANSWER_KEY)${COLON}|$)`).exec(content);
  if (!question) return null;
  const hint = new RegExp(`HINT${COLON}([\\s\\S]*?)(?=\\n\\s*ANSWER_KEY${COLON}|$)`).exec(content);
  const key = new RegExp(`ANSWER_KEY${COLON}([\\s\\S]*)$`).exec(content);
  const text = question[1].trim();
  if (!text) return null;
  const hintText = hint?.[1].trim() ?? "";
  return { question: text, hint: hintText || null, answerKey: key ? key[1].trim() : null };
}

/** The verdict of an evaluation: the first "verdict:" followed by one of the three words. */
export function verdictOf(evaluation: string): Verdict | null {
  const match = /verdict\**\s*[:：]\s*\**\s*(partially correct|incorrect|correct)/i.exec(evaluation);
  if (!match) return null;
  const word = match[1].toLowerCase();
  return word === "partially correct" ? "partial" : word === "incorrect" ? "incorrect" : "correct";
}
